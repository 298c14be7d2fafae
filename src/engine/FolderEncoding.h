// Names in one folder usually come from one source (an archive, a CD, a
// share): where the folder's names that are not UTF-8 agree on one encoding,
// a name too short to tell alone is read in it.
#pragma once

#include <span>

#include "engine/LegacyEncoding.h"
#include "engine/TargetEntry.h"

namespace FolderEncoding {

// How many of a folder's names must have decoded, all from one encoding,
// before the folder speaks for its ambiguous names.
constexpr int kAgreeing = 2;

// The decoding results of one folder's names that are not UTF-8.
class Vote {
 public:
  // A name that decoded clearly from `decodedFrom`; None (ambiguous, or no
  // encoding reads it) counts for nothing.
  void Add(LegacyEncoding::Encoding decodedFrom);
  // The encoding every clearly decoded name came from, when at least
  // kAgreeing did and none came from another; else None.
  LegacyEncoding::Encoding Agreed() const;

 private:
  LegacyEncoding::Encoding first_ = LegacyEncoding::Encoding::None;
  int count_ = 0;
  bool mixed_ = false;
};

// The encoding to read an ambiguous name with `candidates` in, in a folder
// that agrees on `agreed`: that one when it is among the candidates, else None.
LegacyEncoding::Encoding ForAmbiguous(LegacyEncoding::Candidates candidates,
                                      LegacyEncoding::Encoding agreed);

// Sets every entry's folderEncoding from the names of the list's entries in
// its folder (its path's parent). Reads no disk; costs a decoding per name
// that is not UTF-8.
void Mark(std::span<TargetEntry> entries);

}  // namespace FolderEncoding
