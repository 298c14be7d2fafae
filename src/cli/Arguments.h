// The PATH arguments of a walk, looked at before anything is renamed, and
// kept up to date while the sink renames folders that later ones lie in.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/WalkSink.h"
#include "engine/FileSystem.h"
#include "engine/ThreadAnnotations.h"

namespace CliWalk {

// One PATH argument as it stood before anything was renamed.
struct Argument {
  std::string shown;  // the argument without trailing "/"
  std::string prefix;
  std::string name;  // "" = the folder `prefix` stands for its contents
  FileSys::FolderId parentId;
  bool isDir = false;
};

// Filled by the thread that runs the walk, then read by the walking thread
// while the reporting thread moves the paths of renamed folders.
class ArgumentList {
 public:
  // Every argument as it stands now; what is not walked is reported to
  // `sink` ("." and friends without `recursive`, dot names, missing paths).
  void Resolve(const std::vector<std::string>& given, bool recursive, Sink& sink) EXCLUDES(mutex_);

  std::size_t Size() const EXCLUDES(mutex_);
  Argument At(std::size_t index) const EXCLUDES(mutex_);
  // Whether later arguments may lie inside argument `index`.
  bool HoldsOthers(std::size_t index) const EXCLUDES(mutex_);

  // The folder at `from` is now at `to`: arguments inside it follow.
  void Moved(const std::string& from, const std::string& to) EXCLUDES(mutex_);

 private:
  mutable Locking::Mutex mutex_;
  std::vector<Argument> arguments_ GUARDED_BY(mutex_);
};

}  // namespace CliWalk
