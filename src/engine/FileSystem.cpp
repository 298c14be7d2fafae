// Placeholder: replaced by the real file system access.
#include "engine/FileSystem.h"

namespace FileSys {
const char* Describe(Error) { return "error"; }
std::string ParentOf(const std::string& path) {
  auto pos = path.rfind('/');
  return pos == std::string::npos ? std::string(".") : path.substr(0, pos);
}
std::string NameOf(const std::string& path) {
  auto pos = path.rfind('/');
  return pos == std::string::npos ? path : path.substr(pos + 1);
}
std::string Join(const std::string& dir, const std::string& name) { return dir + "/" + name; }
}  // namespace FileSys
