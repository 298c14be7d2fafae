#include "engine/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_set>
#include <utility>

#include "engine/Utf8.h"

namespace FileSys {
namespace {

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
    case ENOSPC:
    case EDQUOT:
      return Error::NoSpace;
    default:
      return Error::Other;
  }
}

FolderId IdOf(const struct stat& st) {
  return FolderId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Errors of link() that mean "this volume does not do hard links here".
bool LinksRefused(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == EXDEV ||
         error == ENOSYS || error == EINVAL;
}

class RealFolder final : public Folder {
 public:
  RealFolder(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~RealFolder() override {
    if (owned_) ::close(fd_);
  }

  bool Exists(const std::string& name) override {
    struct stat st;
    return ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  }

  std::optional<std::vector<std::string>> Names() override {
    // The handle may be an O_PATH one, which cannot be read: open the folder
    // itself through it.
    const int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
      ::close(fd);
      return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
      const std::string_view name(e->d_name);
      if (name == "." || name == "..") continue;
      names.emplace_back(name);
    }
    ::closedir(d);
    return names;
  }

  std::size_t NameMax() override {
    const long max = ::fpathconf(fd_, _PC_NAME_MAX);
    return max > 0 ? static_cast<std::size_t>(max) : 255;
  }

  Error RenameNoReplace(const std::string& from, const std::string& to) override {
    if (::renameat2(fd_, from.c_str(), fd_, to.c_str(), RENAME_NOREPLACE) == 0) {
      return Error::None;
    }
    const int error = errno;
    if (error != EINVAL && error != ENOSYS) return FromErrno(error);
    return RenameWithoutFlag(from, to);
  }

 private:
  // For volumes that refuse RENAME_NOREPLACE (many FUSE file systems, some
  // NFS servers). A file is linked under the new name, which fails atomically
  // when the name is taken, then unlinked under the old one.
  Error RenameWithoutFlag(const std::string& from, const std::string& to) {
    struct stat source;
    if (::fstatat(fd_, from.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0) return FromErrno(errno);
    if (!S_ISDIR(source.st_mode)) {
      if (::linkat(fd_, from.c_str(), fd_, to.c_str(), 0) == 0) {
        if (::unlinkat(fd_, from.c_str(), 0) == 0) return Error::None;
        const int error = errno;
        ::unlinkat(fd_, to.c_str(), 0);  // back to one name
        return FromErrno(error);
      }
      if (!LinksRefused(errno)) return FromErrno(errno);
    }
    return RenameOverPlaceholder(from, to, source);
  }

  // No atomic way is left: reserve the new name with an item of our own
  // (creating it fails when the name is taken) and rename over that
  // placeholder. Another program could only be hurt by deleting our
  // placeholder and putting its own item there in the moment between.
  Error RenameOverPlaceholder(const std::string& from, const std::string& to,
                              const struct stat& source) {
    const bool folder = S_ISDIR(source.st_mode);
    struct stat placeholder;
    if (folder) {
      if (::mkdirat(fd_, to.c_str(), 0700) != 0) return FromErrno(errno);
    } else {
      const int fd =
          ::openat(fd_, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0) return FromErrno(errno);
      ::close(fd);
    }
    if (::fstatat(fd_, to.c_str(), &placeholder, AT_SYMLINK_NOFOLLOW) != 0) return Error::Other;
    if (::renameat(fd_, from.c_str(), fd_, to.c_str()) != 0) {
      const int error = errno;
      RemoveIfSame(to, placeholder, folder);
      return FromErrno(error);
    }
    // The new name must now hold the item itself; anything else means the
    // name was taken by someone else in between: never call that a success.
    struct stat after;
    if (::fstatat(fd_, to.c_str(), &after, AT_SYMLINK_NOFOLLOW) != 0 ||
        after.st_ino != source.st_ino || after.st_dev != source.st_dev) {
      return Error::Exists;
    }
    return Error::None;
  }

  void RemoveIfSame(const std::string& name, const struct stat& expected, bool folder) {
    struct stat st;
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (st.st_ino != expected.st_ino || st.st_dev != expected.st_dev) return;
    ::unlinkat(fd_, name.c_str(), folder ? AT_REMOVEDIR : 0);
  }

  int fd_;
  bool owned_;
};

class RealFileSystem final : public FileSystem {
 public:
  bool Exists(const std::string& path) override {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
  }

  ItemKind KindOf(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
      return S_ISDIR(st.st_mode) ? ItemKind::Folder : ItemKind::File;
    // A link whose target is gone is still an item of its own.
    return ::lstat(path.c_str(), &st) == 0 ? ItemKind::File : ItemKind::Gone;
  }

  FolderId Identify(const std::string& dir) override {
    struct stat st;
    if (::stat(DirPath(dir), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    return IdOf(st);
  }

  std::unique_ptr<Folder> OpenFolder(const std::string& dir, const FolderId& expected,
                                     Error& error) override {
    // Links on the way are followed (a folder reached through a linked
    // /home is still the folder that was read); the identity check below is
    // what refuses a folder swapped for a link to another place.
    const int fd = ::open(DirPath(dir), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      error = FromErrno(errno);
      return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      error = FromErrno(errno);
      ::close(fd);
      return nullptr;
    }
    if (expected.Known() && !(IdOf(st) == expected)) {
      error = Error::FolderReplaced;
      ::close(fd);
      return nullptr;
    }
    error = Error::None;
    return std::make_unique<RealFolder>(fd, true);
  }
};

const icu::Normalizer2* Nfd() {
  UErrorCode status = U_ZERO_ERROR;
  static const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  return nfd;
}

}  // namespace

bool Folder::IgnoresCase(const std::vector<std::string>& names) {
  // The first stored name with an ASCII letter whose case-swapped spelling is
  // not stored as well decides: a lookup of that spelling finds an item only
  // where the volume ignores case.
  std::unordered_set<std::string_view> stored;
  // Mostly the first such name decides, so a few plain scans of the names
  // come before a set of them all.
  int scans = 0;
  auto isStored = [&](const std::string& spelling) {
    if (scans < 8) {
      ++scans;
      return std::find(names.begin(), names.end(), spelling) != names.end();
    }
    if (stored.empty()) stored.insert(names.begin(), names.end());
    return stored.count(spelling) != 0;
  };
  std::string swapped;
  for (const std::string& name : names) {
    if (!SwapAsciiCase(name, swapped)) continue;
    if (isStored(swapped)) continue;  // both spellings stored
    return Exists(swapped);
  }
  return false;  // nothing to tell by: exact names
}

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
    case Error::NoSpace:
      return "no space left on the volume";
    case Error::FolderReplaced:
      return "folder was replaced";
    case Error::Other:
      break;
  }
  return "refused";
}

FileSystem& Real() {
  static RealFileSystem fs;
  return fs;
}

std::unique_ptr<Folder> AdoptFolder(int fd) {
  return std::make_unique<RealFolder>(fd, false);
}

bool SwapAsciiCase(std::string_view name, std::string& out) {
  out.assign(name);
  bool letters = false;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
      letters = true;
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
      letters = true;
    }
  }
  return letters;
}

std::string FoldKey(std::string_view name) {
  bool ascii = true;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  // ASCII, and bytes that are not UTF-8 (only their ASCII letters fold).
  if (ascii || !Utf8::IsValid(name) || Nfd() == nullptr) {
    std::string key(name);
    for (char& c : key) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  icu::UnicodeString folded = Nfd()->normalize(text, status).foldCase();
  const icu::UnicodeString key = Nfd()->normalize(folded, status);
  if (U_FAILURE(status)) return std::string(name);
  std::string out;
  key.toUTF8String(out);
  return out;
}

namespace {

// The characters MayFoldAlike compares; a byte of a multi-byte UTF-8
// sequence is never one of them.
bool KeptByFolding(char c) {
  return (c >= '0' && c <= '9') || c == ' ' || c == '.' || c == '-' || c == '_' || c == '(' ||
         c == ')' || c == '[' || c == ']';
}

}  // namespace

bool MayFoldAlike(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (true) {
    while (i < a.size() && !KeptByFolding(a[i])) ++i;
    while (j < b.size() && !KeptByFolding(b[j])) ++j;
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (a[i] != b[j]) return false;
    ++i;
    ++j;
  }
}

Listing::Listing(std::vector<std::string> names) {
  exact_.reserve(names.size());
  for (std::string& name : names) ++exact_[std::move(name)];
}

void Listing::Keys() const {
  if (keyed_) return;
  byKey_.reserve(exact_.size());
  for (const auto& [name, count] : exact_) byKey_.emplace(FoldKey(name), name);
  keyed_ = true;
}

bool Listing::Has(const std::string& name) const {
  return exact_.count(name) != 0;
}

std::vector<std::string> Listing::Matching(const std::string& name) const {
  Keys();
  std::vector<std::string> out;
  auto range = byKey_.equal_range(FoldKey(name));
  for (auto k = range.first; k != range.second; ++k) out.push_back(k->second);
  return out;
}

std::optional<std::string> Listing::Stored(const std::string& name) const {
  if (Has(name)) return name;
  const std::vector<std::string> matches = Matching(name);
  if (matches.size() == 1) return matches.front();
  return std::nullopt;
}

void Listing::Renamed(const std::string& from, const std::string& to) {
  auto it = exact_.find(from);
  if (it != exact_.end() && --it->second == 0) exact_.erase(it);
  ++exact_[to];
  if (!keyed_) return;
  auto range = byKey_.equal_range(FoldKey(from));
  for (auto k = range.first; k != range.second; ++k) {
    if (k->second == from) {
      byKey_.erase(k);
      break;
    }
  }
  byKey_.emplace(FoldKey(to), to);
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
