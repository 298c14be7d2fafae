// What the walk hands on, and to whom: entries with their names simulated,
// the folders they lie in, and problems, told to a Sink on the thread that
// runs the walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "cli/Simulate.h"
#include "engine/Conflicts.h"
#include "engine/FileSystem.h"

namespace CliWalk {

struct Problem {
  std::string path;
  std::string message;  // "No such file or directory", ...
  bool error;           // counts towards exit status 1 (notes do not)
};

// One entry, as handed to the sink. The views stay valid during the call.
struct Entry {
  std::string_view prefix;  // the folder part of the path: "" or ending in "/"
  std::string_view name;
  const CliSimulate::Simulated* result;
  bool prefixValid;  // the prefix is UTF-8
  bool isDir;
  std::uint32_t index;  // the name's number in the folder's FolderNames, where it has them
};

// A folder's names as the walk read them, dot names left out, found by name,
// and what it found of the folder's volume, so that whoever needs the
// listing does not read the folder again. Valid while the folder's entries
// are handed on, until the sink is told the walk leaves the folder.
class FolderNames : public Conflicts::Listing {
 public:
  bool ignoresCase = false;   // the volume matches names ignoring case
  std::size_t nameMax = 255;  // the longest name the volume takes, in bytes

 protected:
  ~FolderNames() = default;
};

// The folder that a block of entries lies in, held open for renaming.
struct FolderRef {
  FileSys::Folder* folder = nullptr;  // nullptr: not opened (see error); always in a dry run
  FileSys::Error error = FileSys::Error::None;
  FileSys::FolderId id;  // the folder as it was read
  // Its names when the walk read all of them; nullptr for the folder of
  // single PATH arguments.
  const FolderNames* names = nullptr;
};

class Sink {
 public:
  virtual ~Sink() = default;
  // Consecutive entries of one folder in the order of work (at most a few
  // hundred at a time). Called on the thread that runs Walk::Run.
  virtual void Entries(std::span<const Entry> entries, const FolderRef& folder) = 0;
  // The walk is done with a folder whose names it handed on (FolderRef::names):
  // they go after this call.
  virtual void Leaving(const FolderRef& folder) = 0;
  virtual void Report(const Problem& problem) = 0;
  // Asked after every block: true ends the run; the rest is left alone.
  virtual bool Stopped() = 0;
};

}  // namespace CliWalk
