// File icons for the target list rows.
#pragma once

#include <QIcon>
#include <string>

#include "engine/FileSystem.h"

namespace Icon {

// The icon for the item at `path` (native path bytes) that was last read as
// `kind`, as a picture of size x size points with a second representation at
// twice the resolution; a null icon when the path is empty or the item is
// gone or was never read. Chosen by the kind and the name's extension alone:
// nothing on disk is looked at, so a row is drawn at once also when its
// volume does not answer. Icons are made once per file type (folder, or the
// type its name's extension gives) and shared by every item of that type.
QIcon Get(const std::string& path, FileSys::ItemKind kind, int size);

// How many file types have an icon made so far (for tests and benchmarks).
int CachedTypeCount();

}  // namespace Icon
