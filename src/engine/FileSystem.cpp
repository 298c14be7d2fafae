#include "engine/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

std::optional<ItemInfo> InfoAt(int dirfd, const char* name) {
  struct statx sx;
  if (::statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_BTIME,
              &sx) != 0) {
    return std::nullopt;
  }
  ItemInfo info;
  info.dev = ::makedev(sx.stx_dev_major, sx.stx_dev_minor);
  info.ino = sx.stx_ino;
  info.birth = (sx.stx_mask & STATX_BTIME) != 0;
  const statx_timestamp& t = info.birth ? sx.stx_btime : sx.stx_ctime;
  info.time = static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
  info.folder = S_ISDIR(sx.stx_mode);
  info.regular = S_ISREG(sx.stx_mode);
  info.size = sx.stx_size;
  info.links = sx.stx_nlink;
  return info;
}

class RealFolder final : public Folder, private PlainCalls {
 public:
  RealFolder(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~RealFolder() override {
    if (owned_) ::close(fd_);
  }

  bool Exists(const std::string& name) override {
    struct stat st;
    return ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  }

  std::optional<ItemInfo> Info(const std::string& name) override {
    return InfoAt(fd_, name.c_str());
  }

  bool RemoveScratch(Scratch kind, const std::string& name, const ItemInfo* item) override {
    return RemoveScratchByPlainCalls(*this, kind, name, item);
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
    // Many FUSE file systems and some NFS servers refuse the flag.
    if (error != EINVAL && error != ENOSYS) return FromErrno(error);
    return RenameByPlainCalls(*this, GetScratchLog(), from, to);
  }

 private:
  // PlainCalls.
  Error Link(const std::string& from, const std::string& to, bool& unsupported) override {
    unsupported = false;
    if (::linkat(fd_, from.c_str(), fd_, to.c_str(), 0) == 0) return Error::None;
    const int error = errno;
    unsupported = LinksRefused(error);
    return FromErrno(error);
  }
  Error Unlink(const std::string& name, bool folder) override {
    return ::unlinkat(fd_, name.c_str(), folder ? AT_REMOVEDIR : 0) == 0 ? Error::None
                                                                         : FromErrno(errno);
  }
  Error MakePlaceholder(const std::string& name, bool folder, int& handle) override {
    handle = -1;
    if (folder) return ::mkdirat(fd_, name.c_str(), 0700) == 0 ? Error::None : FromErrno(errno);
    handle = ::openat(fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    return handle >= 0 ? Error::None : FromErrno(errno);
  }
  std::optional<std::uint64_t> HandleSize(int handle) override {
    struct stat st;
    if (::fstat(handle, &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
  }
  bool Restore(int handle, const std::string& name) override {
    const int out =
        ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) return false;
    // The placeholder's handle still reads what was written into it.
    bool ok = true;
    char block[1 << 16];
    for (off_t at = 0; ok;) {
      const ssize_t n = ::pread(handle, block, sizeof block, at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      ok = ::write(out, block, static_cast<std::size_t>(n)) == n;
      at += n;
    }
    ::close(out);
    return ok;
  }
  void Close(int handle) override {
    if (handle >= 0) ::close(handle);
  }
  Error RenameOver(const std::string& from, const std::string& to) override {
    return ::renameat(fd_, from.c_str(), fd_, to.c_str()) == 0 ? Error::None : FromErrno(errno);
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

namespace {

Error RenameByPlainCalls(PlainCalls& calls, ScratchLog* log, const std::string& from,
                         const std::string& to, int depth) {
  const std::optional<ItemInfo> source = calls.Info(from);
  if (!source) return Error::NotFound;
  const bool folder = source->folder;
  if (!folder) {
    if (log != nullptr && !log->Making(Scratch::Link, to)) return Error::Other;
    bool unsupported = false;
    const Error linked = calls.Link(from, to, unsupported);
    if (linked == Error::None) {
      const Error unlinked = calls.Unlink(from, false);
      if (unlinked == Error::None) return Error::None;
      // Back to one name: the link is ours while it is the same item.
      const std::optional<ItemInfo> at = calls.Info(to);
      if (at && at->SameItem(*source)) calls.Unlink(to, false);
      return unlinked;
    }
    if (!unsupported) return linked;
  }
  // No atomic way is left: the new name is held by an item of ours (making
  // it fails when the name is taken) and the item is renamed over it.
  const Scratch kind = folder ? Scratch::Folder : Scratch::File;
  if (log != nullptr && !log->Making(kind, to)) return Error::Other;
  int handle = -1;
  const Error made = calls.MakePlaceholder(to, folder, handle);
  if (made != Error::None) return made;
  const std::optional<ItemInfo> placeholder = calls.Info(to);
  if (!placeholder) {
    calls.Close(handle);
    return Error::Other;
  }
  if (log != nullptr) log->Made(kind, to, *placeholder);
  const Error moved = calls.RenameOver(from, to);
  if (moved != Error::None) {
    RemoveScratchByPlainCalls(calls, kind, to, &*placeholder);
    calls.Close(handle);
    return moved;
  }
  const std::optional<ItemInfo> after = calls.Info(to);
  const bool itself = after && after->SameItem(*source);
  // Another program that opened the placeholder and wrote into it lost what
  // it wrote when the item replaced the placeholder: the item goes back to
  // its old name and the other program's file is made again from the
  // placeholder, still open here.
  if (!folder && itself) {
    const std::optional<std::uint64_t> written = calls.HandleSize(handle);
    if (written && *written > 0 && depth == 0 &&
        RenameByPlainCalls(calls, log, to, from, depth + 1) == Error::None) {
      calls.Restore(handle, to);
      calls.Close(handle);
      return Error::Exists;
    }
  }
  calls.Close(handle);
  // The new name must now hold the item itself; anything else means the
  // name was taken by someone else in between: never call that a success.
  return itself ? Error::None : Error::Exists;
}

}  // namespace

Error RenameByPlainCalls(PlainCalls& calls, ScratchLog* log, const std::string& from,
                         const std::string& to) {
  return RenameByPlainCalls(calls, log, from, to, 0);
}

bool RemoveScratchByPlainCalls(PlainCalls& calls, Scratch kind, const std::string& name,
                               const ItemInfo* item) {
  const std::optional<ItemInfo> at = calls.Info(name);
  if (!at) return false;
  switch (kind) {
    case Scratch::Link:
      // A second name of the same file: removing it loses nothing.
      if (item == nullptr || at->folder || !at->SameItem(*item) || at->links < 2) return false;
      return calls.Unlink(name, false) == Error::None;
    case Scratch::File:
      if (!at->regular || at->size != 0 || (item != nullptr && !at->SameItem(*item))) return false;
      return calls.Unlink(name, false) == Error::None;
    case Scratch::Folder:
      // Removing a folder fails anyway once anything was put in it.
      if (!at->folder || (item != nullptr && !at->SameItem(*item))) return false;
      return calls.Unlink(name, true) == Error::None;
  }
  return false;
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
