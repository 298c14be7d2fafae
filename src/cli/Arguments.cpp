/*
 * Turns PATH arguments into Argument records and keeps their paths current while folders are
 * renamed. ResolveOne splits each argument into a prefix and a final name. It rejects missing
 * paths, dot names, and bare places such as "." without recursion, reporting each to the sink.
 * ArgumentList guards its vector with one mutex, so Resolve, the readers and Moved may run on
 * different threads; At returns a copy.
 */
#include "cli/Arguments.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

namespace CliWalk {
namespace {

std::optional<Argument> ResolveOne(const std::string& given, bool recursive, Sink& sink) {
  Argument argument;
  // "dir/" names the folder "dir"; "/" stays itself.
  std::string path = given;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // Example: "a/b//" is trimmed to "a/b", giving the prefix "a/" and the name "b".
  const auto slash = path.rfind('/');
  const std::size_t nameOff = slash == std::string::npos ? 0 : slash + 1;
  const std::string_view name = std::string_view(path).substr(nameOff);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    sink.Report({given, std::strerror(errno), true});
    return std::nullopt;
  }
  argument.shown = path;
  // ".", ".." and "/" are places, not names that could be renamed.
  if (name.empty() || name == "." || name == "..") {
    if (!recursive) {
      sink.Report({given, "only its contents could be renamed, with -r", false});
      return std::nullopt;
    }
    // Example: with -r, ".." gets the prefix "../" and an empty name, meaning its contents are
    // walked; "/" keeps "/" as its prefix.
    argument.prefix = path.back() == '/' ? path : path + '/';
    argument.isDir = true;
  } else if (name[0] == '.') {
    sink.Report({given, "skipped: the name begins with \".\"", false});
    return std::nullopt;
  } else {
    argument.prefix = path.substr(0, nameOff);
    argument.name = name;
    // A bare name lies in the current folder, so "." is identified instead of an empty prefix.
    argument.parentId = FileSys::Real().Identify(nameOff == 0 ? std::string(".") : argument.prefix);
    argument.isDir = S_ISDIR(st.st_mode);
  }
  return argument;
}

}  // namespace

void ArgumentList::Resolve(const std::vector<std::string>& given, bool recursive, Sink& sink) {
  for (const std::string& path : given) {
    std::optional<Argument> argument = ResolveOne(path, recursive, sink);
    if (!argument) continue;
    Locking::Lock lock(mutex_);
    arguments_.push_back(std::move(*argument));
  }
}

std::size_t ArgumentList::Size() const {
  Locking::Lock lock(mutex_);
  return arguments_.size();
}

Argument ArgumentList::At(std::size_t index) const {
  Locking::Lock lock(mutex_);
  return arguments_[index];
}

bool ArgumentList::HoldsOthers(std::size_t index) const {
  Locking::Lock lock(mutex_);
  const Argument& argument = arguments_[index];
  return argument.isDir || argument.name.empty();
}

void ArgumentList::Moved(const std::string& from, const std::string& to) {
  const std::string inside = from + '/';
  Locking::Lock lock(mutex_);
  for (Argument& argument : arguments_) {
    // Matching on from + '/' keeps "a/bc/" from following a rename of "a/b"; with from "a/b" and
    // to "a/c", the prefix "a/b/x/" becomes "a/c/x/".
    if (argument.prefix.compare(0, inside.size(), inside) == 0) {
      argument.prefix.replace(0, from.size(), to);
      argument.shown.replace(0, from.size(), to);
    }
  }
}

}  // namespace CliWalk
