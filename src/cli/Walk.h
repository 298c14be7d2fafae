// Collects the entries to work on from the PATH arguments.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace CliWalk {

struct Entry {
  std::string path;       // on-disk bytes, as given joined with the names below it
  std::uint32_t nameOff;  // where the name starts in `path`

  std::string_view name() const { return std::string_view(path).substr(nameOff); }
};

struct Problem {
  std::string path;
  std::string message;  // "No such file or directory", ...
  bool error;           // counts towards exit status 1 (notes do not)
};

// Appends the entries for one PATH argument to `out`. Without `recursive` a
// PATH is one entry (a folder too). With it, a folder's contents come before
// the folder, each folder's names in byte order, every subfolder's contents
// before the subfolder itself: renaming an entry never changes the path of an
// entry still to come. Names beginning with "." are skipped with their
// subtrees; symbolic links are entries and are never followed. "." , ".." and
// "/" stand for their contents only. `tick` is called now and then with the
// number of entries so far.
void Collect(const std::string& argument, bool recursive, std::vector<Entry>& out,
             std::vector<Problem>& problems, const std::function<void(std::size_t)>& tick);

}  // namespace CliWalk
