#include "cli/Walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace CliWalk {
namespace {

struct Child {
  std::uint32_t offset;  // into the folder's name arena
  std::uint32_t length;
  bool isDir;
};

class Walker {
 public:
  Walker(std::vector<Entry>& out, std::vector<Problem>& problems,
         const std::function<void(std::size_t)>& tick)
      : out_(out), problems_(problems), tick_(tick) {}

  void Push(std::string path, std::size_t nameOff) {
    out_.push_back(Entry{std::move(path), static_cast<std::uint32_t>(nameOff)});
    if ((out_.size() & 4095) == 0 && tick_) tick_(out_.size());
  }

  // Entries below the folder `dir`, deepest first. Only one folder is open at
  // a time: a folder is read completely and closed before its subfolders.
  void Contents(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      problems_.push_back({dir, std::string("cannot read folder: ") + std::strerror(errno), true});
      return;
    }
    std::string arena;
    std::vector<Child> children;
    // getdents64 with a large buffer: the names and their types (d_type tells
    // folders apart without a stat per file on the usual file systems).
    if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);
    while (true) {
      const ssize_t n = ::getdents64(fd, buffer_.get(), kBufferSize);
      if (n < 0) {
        if (errno == EINTR) continue;
        problems_.push_back(
            {dir, std::string("cannot read folder: ") + std::strerror(errno), true});
        break;
      }
      if (n == 0) break;
      for (ssize_t pos = 0; pos < n;) {
        const auto* d = reinterpret_cast<const dirent64*>(buffer_.get() + pos);
        pos += d->d_reclen;
        const char* name = d->d_name;
        // Dot names ("." and ".." among them) are skipped with their subtrees.
        if (name[0] == '.') continue;
        bool isDir = d->d_type == DT_DIR;
        if (d->d_type == DT_UNKNOWN) {
          struct stat st;
          isDir = ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        const std::size_t len = std::strlen(name);
        children.push_back(Child{static_cast<std::uint32_t>(arena.size()),
                                 static_cast<std::uint32_t>(len), isDir});
        arena.append(name, len);
      }
    }
    ::close(fd);

    auto view = [&arena](const Child& c) {
      return std::string_view(arena).substr(c.offset, c.length);
    };
    std::sort(children.begin(), children.end(),
              [&view](const Child& a, const Child& b) { return view(a) < view(b); });

    const bool slash = !dir.empty() && dir.back() == '/';
    for (const Child& child : children) {
      std::string path;
      path.reserve(dir.size() + 1 + child.length);
      path += dir;
      if (!slash) path += '/';
      const std::size_t nameOff = path.size();
      path += view(child);
      if (child.isDir) Contents(path);
      Push(std::move(path), nameOff);
    }
  }

 private:
  static constexpr std::size_t kBufferSize = 256 * 1024;
  std::vector<Entry>& out_;
  std::vector<Problem>& problems_;
  const std::function<void(std::size_t)>& tick_;
  std::unique_ptr<char[]> buffer_;
};

}  // namespace

void Collect(const std::string& argument, bool recursive, std::vector<Entry>& out,
             std::vector<Problem>& problems, const std::function<void(std::size_t)>& tick) {
  Walker walker(out, problems, tick);

  // "dir/" names the folder "dir"; "/" stays itself.
  std::string path = argument;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const auto slash = path.rfind('/');
  const std::size_t nameOff = slash == std::string::npos ? 0 : slash + 1;
  const std::string_view name = std::string_view(path).substr(nameOff);

  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    problems.push_back({argument, std::strerror(errno), true});
    return;
  }
  // ".", ".." and "/" are places, not names that could be renamed.
  if (name.empty() || name == "." || name == "..") {
    if (!recursive) {
      problems.push_back({argument, "only its contents could be renamed, with -r", false});
      return;
    }
    walker.Contents(path);
    return;
  }
  if (name[0] == '.') {
    problems.push_back({argument, "skipped: the name begins with \".\"", false});
    return;
  }
  if (recursive && S_ISDIR(st.st_mode)) walker.Contents(path);
  walker.Push(std::move(path), nameOff);
}

}  // namespace CliWalk
