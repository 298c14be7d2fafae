// How a folder's volume compares names, where that decides what a rename is.
#pragma once

#include <string>

namespace VolumeNames {

// Whether the volume keeps a decomposed (NFD) name and its composed (NFC)
// form apart as two names, so that composing a name is a real rename. True
// on byte-exact file systems (the usual Linux ones); false on APFS and HFS+
// and in casefolded ext4/f2fs folders, whose lookups normalize names. A
// folder that cannot be examined counts as byte-exact.
bool CompositionIsChange(const std::string& folder);
// The same for an open folder.
bool CompositionIsChangeFd(int folderFd);

}  // namespace VolumeNames
