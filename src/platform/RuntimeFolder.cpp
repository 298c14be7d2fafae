/*
 * Picks the folder that holds the running copy's lock and socket, and checks who owns what is
 * found there. Find prefers $XDG_RUNTIME_DIR when IsPrivate accepts it. Otherwise it builds a
 * host-specific folder under the cache home through MakePrivate, which creates any missing parts
 * with mode 0700 and then judges the result with IsPrivate. PeerUid and SocketIsOurs check, in the
 * same spirit, a connected peer and an existing socket file. Failures are reported as text in
 * `why`, not thrown.
 */
#include "platform/RuntimeFolder.h"

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace RuntimeFolder {

namespace {

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  // HOME is used only when it is absolute. Otherwise the password entry of the effective user
  // decides, and the answer is empty when neither gives a folder.
  if (home != nullptr && home[0] == '/') return home;
  const passwd* entry = ::getpwuid(::geteuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

// The host's name as a file-name part: a home folder shared between
// machines must not hand one machine's launches to another machine's socket.
std::string HostPart() {
  char name[256] = {};
  // The zeroed buffer and the length one short of its size keep a terminating zero even for a
  // truncated name.
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  std::string part;
  for (const char* c = name; *c; ++c) {
    const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                       (*c >= '0' && *c <= '9') || *c == '-' || *c == '.';
    // Any character that is not a letter, digit, '-' or '.' becomes '_': "my host/x" gives
    // "my_host_x".
    part += plain ? *c : '_';
  }
  return part;
}

}  // namespace

bool IsPrivate(const std::string& path, std::string& why) {
  struct stat st {};
  // lstat does not follow links, so a link to a private folder fails the folder check below.
  if (::lstat(path.c_str(), &st) != 0) {
    why = path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    why = path + ": not a folder";
    return false;
  }
  if (st.st_uid != ::geteuid()) {
    why = path + ": owned by another user";
    return false;
  }
  // 077 covers every group and other permission bit: 0755 is refused, 0700 passes.
  if ((st.st_mode & 077) != 0) {
    why = path + ": open to other users";
    return false;
  }
  return true;
}

bool MakePrivate(const std::string& path, std::string& why) {
  if (path.empty() || path.front() != '/') {
    why = "no absolute folder";
    return false;
  }
  // Parents first, each made private when we make it; existing ones (the
  // home folder, ~/.cache) are taken as they are.
  for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    const std::string parent = path.substr(0, at);
    if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) {
      why = parent + ": " + std::strerror(errno);
      return false;
    }
  }
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    why = path + ": " + std::strerror(errno);
    return false;
  }
  // Made now or earlier, by us or not: what is there decides.
  return IsPrivate(path, why);
}

std::string Find(std::string& why) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string runtimeWhy;
  if (runtime != nullptr && runtime[0] == '/') {
    // The reason a runtime folder was refused is kept, so it can be joined to the fallback's
    // reason if the fallback fails too.
    if (IsPrivate(runtime, runtimeWhy)) return runtime;
  }
  std::string cache;
  const char* xdgCache = std::getenv("XDG_CACHE_HOME");
  if (xdgCache != nullptr && xdgCache[0] == '/') {
    cache = xdgCache;
  } else {
    const std::string home = HomeFolder();
    if (home.empty()) {
      why = "no home folder";
      return {};
    }
    cache = home + "/.cache";
  }
  while (cache.size() > 1 && cache.back() == '/') cache.pop_back();
  const std::string own = cache + "/quillane/runtime-" + HostPart();
  if (MakePrivate(own, why)) return own;
  if (!runtimeWhy.empty()) why = runtimeWhy + "; " + why;
  return {};
}

std::optional<uid_t> PeerUid(int fd) {
  struct ucred cred {};
  socklen_t size = sizeof cred;
  // A reply of a different size is treated like an error.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred) {
    return std::nullopt;
  }
  return cred.uid;
}

bool SocketIsOurs(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a link placed at the socket's path is refused.
  return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace RuntimeFolder
