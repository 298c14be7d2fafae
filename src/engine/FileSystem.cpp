#include "engine/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

namespace FileSys {
namespace {

#ifndef EXFAT_SUPER_MAGIC
#define EXFAT_SUPER_MAGIC 0x2011BAB0
#endif
#ifndef NTFS3_SUPER_MAGIC
#define NTFS3_SUPER_MAGIC 0x7366746e
#endif
#ifndef FS_CASEFOLD_FL
#define FS_CASEFOLD_FL 0x40000000
#endif

// "" is the parent of a path such as "/name".
const char* DirPath(const std::string& dir) {
  return dir.empty() ? "/" : dir.c_str();
}

Error FromErrno(int error) {
  switch (error) {
    case EEXIST:
    case ENOTEMPTY:
      return Error::Exists;
    case ENOENT:
    case ENOTDIR:
      return Error::NotFound;
    case ENAMETOOLONG:
      return Error::NameTooLong;
    case EACCES:
    case EPERM:
    case EROFS:
      return Error::PermissionDenied;
    default:
      return Error::Other;
  }
}

class RealFileSystem final : public FileSystem {
 public:
  bool Exists(const std::string& path) override {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
  }

  std::optional<std::string> FindChild(const std::string& dir, const std::string& name) override {
    struct stat st;
    if (::lstat(Join(dir, name).c_str(), &st) != 0) return std::nullopt;
    if (!MayIgnoreCase(dir, st.st_dev)) return name;
    return StoredName(dir, name, st.st_ino);
  }

  Error RenameNoReplace(const std::string& dir, const std::string& from,
                        const std::string& to) override {
    const std::string source = Join(dir, from);
    const std::string target = Join(dir, to);
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      return Error::None;
    }
    const int error = errno;
    if (error != EINVAL && error != ENOSYS) return FromErrno(error);
    // The file system does not know the flag: check, then rename. This leaves
    // a short window in which an item created by another program is replaced;
    // nothing better exists there.
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0) return Error::Exists;
    if (::rename(source.c_str(), target.c_str()) == 0) return Error::None;
    return FromErrno(errno);
  }

 private:
  // Whether names in `dir` (on device `dev`) may be matched ignoring letter
  // case: a whole file system of that kind, or a casefolded ext4/f2fs folder.
  // Remembered per folder, since a folder's casefold flag cannot change while
  // it holds items.
  bool MayIgnoreCase(const std::string& dir, dev_t dev) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto key = std::make_pair(static_cast<unsigned long long>(dev), dir);
    auto it = ignoresCase_.find(key);
    if (it != ignoresCase_.end()) return it->second;
    bool result = false;
    struct statfs fs;
    if (::statfs(DirPath(dir), &fs) == 0) {
      switch (static_cast<unsigned long>(fs.f_type)) {
        case MSDOS_SUPER_MAGIC:
        case EXFAT_SUPER_MAGIC:
        case NTFS3_SUPER_MAGIC:
        case 0xFF534D42:  // cifs
        case 0xFE534D42:  // smb2
        case 0x4244:      // hfs / hfsplus
        case 0x482b:      // hfsplus
          result = true;
          break;
        default: {
          const int fd = ::open(DirPath(dir), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
          if (fd >= 0) {
            int flags = 0;
            if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0) {
              result = true;
            }
            ::close(fd);
          }
        }
      }
    }
    if (ignoresCase_.size() > 256) ignoresCase_.clear();
    ignoresCase_.emplace(std::move(key), result);
    return result;
  }

  // The name under which `dir` holds inode `ino`, preferring `name` itself
  // (hard links give one inode several names).
  static std::string StoredName(const std::string& dir, const std::string& name, ino_t ino) {
    DIR* d = ::opendir(DirPath(dir));
    if (d == nullptr) return name;
    std::string found;
    while (const dirent* e = ::readdir(d)) {
      if (e->d_ino != ino) continue;
      if (name == e->d_name) {
        found = name;
        break;
      }
      if (found.empty()) found = e->d_name;
    }
    ::closedir(d);
    return found.empty() ? name : found;
  }

  std::mutex mutex_;
  std::map<std::pair<unsigned long long, std::string>, bool> ignoresCase_;
};

}  // namespace

const char* Describe(Error error) {
  switch (error) {
    case Error::None:
      return "no error";
    case Error::Exists:
      return "exists";
    case Error::NotFound:
      return "vanished";
    case Error::NameTooLong:
      return "name too long";
    case Error::PermissionDenied:
      return "permission denied";
    case Error::Other:
      break;
  }
  return "refused";
}

FileSystem& Real() {
  static RealFileSystem fs;
  return fs;
}

std::string ParentOf(const std::string& path) {
  const auto pos = path.rfind('/');
  return pos == std::string::npos ? std::string(".") : path.substr(0, pos);
}

std::string NameOf(const std::string& path) {
  const auto pos = path.rfind('/');
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string Join(const std::string& dir, const std::string& name) {
  std::string out;
  out.reserve(dir.size() + 1 + name.size());
  out.append(dir);
  out.push_back('/');
  out.append(name);
  return out;
}

}  // namespace FileSys
