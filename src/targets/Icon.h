// File icons for the target list rows.
#pragma once

#include <QIcon>
#include <string>

namespace Icon {

// The icon the desktop shows for the item at `path` (native path bytes), as a
// picture of size x size points with a second representation at twice the
// resolution; a null icon when the path is empty or the item does not exist.
// Icons are made once per file type (folder, or the type its name's
// extension gives) and shared by every item of that type.
QIcon Get(const std::string& path, int size);

// How many file types have an icon made so far (for tests and benchmarks).
int CachedTypeCount();

}  // namespace Icon
