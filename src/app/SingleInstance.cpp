/*
 * Settles which launch owns the window, using an exclusive flock on a lock file and a Unix socket
 * beside it in the runtime folder. ClaimIn opens and checks the lock file, then loops. Taking the
 * lock makes this launch First, which removes any leftover socket and listens. If the lock is
 * held, it tries ConnectToOwnSocket every 5 ms until it connects (Later), meets a foreign file or
 * listener, or passes the deadline; the last two leave the role Alone. ConnectToOwnSocket checks
 * the file before connecting and the peer's credentials after. Failures leave a one-line reason in
 * why.
 */
#include "app/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/RuntimeFolder.h"

namespace SingleInstance {

namespace {

// sun_path must also hold the terminating NUL, hence strictly less than its size; where sun_path
// has 108 bytes, paths of up to 107 characters fit.
bool FitsAddress(const std::string& path) {
  return path.size() < sizeof(sockaddr_un{}.sun_path);
}

sockaddr_un AddressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies the NUL too; ClaimIn and ConnectToOwnSocket both check FitsAddress before a path gets
  // here.
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The first launch's socket. Whatever is left at the name comes from a copy
// that ended without removing it: we hold the lock, nobody else listens.
int ListenAt(const std::string& path, std::string& why) {
  ::unlink(path.c_str());
  // SOCK_CLOEXEC keeps the listening descriptor out of any program this process starts.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    why = std::string("cannot make a socket: ") + std::strerror(errno);
    return -1;
  }
  const sockaddr_un address = AddressOf(path);
  // The three steps share one message, with errno from whichever step failed first; mode 0600 lets
  // only the owner connect on Linux.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 64) != 0) {
    why = path + ": cannot listen: " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string LockPath(const std::string& folder) {
  return folder + "/quillane.lock";
}

std::string SocketPath(const std::string& folder) {
  return folder + "/quillane.socket";
}

ConnectResult ConnectToOwnSocket(const std::string& path, int& fd, std::string& why) {
  fd = -1;
  struct stat st {};
  // A missing path means the first launch has not bound yet, so ClaimIn keeps waiting; lstat
  // reports a symlink itself rather than its target.
  if (::lstat(path.c_str(), &st) != 0) return ConnectResult::NotThere;
  if (!RuntimeFolder::SocketIsOurs(path)) {
    why = path + ": not a socket of ours";
    return ConnectResult::Foreign;
  }
  if (!FitsAddress(path)) {
    why = path + ": name too long for a socket";
    return ConnectResult::NotThere;
  }
  fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return ConnectResult::NotThere;
  const sockaddr_un address = AddressOf(path);
  int rc;
  // connect is retried when a signal interrupts it; any other failure, such as no listener yet,
  // counts as NotThere.
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    CloseFd(fd);
    return ConnectResult::NotThere;
  }
  // The file could have been swapped between the check and the connection:
  // the kernel's word on who listens decides, before a byte is written.
  const std::optional<uid_t> peer = RuntimeFolder::PeerUid(fd);
  // When the peer's uid cannot be read, it counts as another user, so nothing is sent without a
  // confirmed match.
  if (!peer || *peer != ::geteuid()) {
    why = path + ": answered by another user";
    CloseFd(fd);
    return ConnectResult::Foreign;
  }
  return ConnectResult::Connected;
}

Claim ClaimIn(const std::string& folder, int waitMs) {
  Claim claim;
  claim.socketPath = SocketPath(folder);
  if (!FitsAddress(claim.socketPath)) {
    claim.why = claim.socketPath + ": name too long for a socket";
    return claim;
  }
  const std::string lockPath = LockPath(folder);
  // O_NOFOLLOW refuses a symlink at the lock name, and the fstat check below rejects anything but
  // a regular file owned by this user.
  claim.lockFd =
      ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  struct stat st {};
  if (claim.lockFd < 0 || ::fstat(claim.lockFd, &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_uid != ::geteuid()) {
    claim.why = lockPath + ": not a lock file of ours";
    CloseFd(claim.lockFd);
    return claim;
  }
  // With the default 10000 ms and 5 ms sleeps, a waiting launch makes on the order of 2000
  // attempts before it gives up.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    // LOCK_NB makes the attempt return at once; the lock stays held as long as lockFd stays open.
    if (::flock(claim.lockFd, LOCK_EX | LOCK_NB) == 0) {
      claim.role = Claim::Role::First;
      // The role is First even when ListenAt fails; listenFd is then -1, and why holds the reason.
      claim.listenFd = ListenAt(claim.socketPath, claim.why);
      return claim;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      claim.why = lockPath + ": cannot lock: " + std::strerror(errno);
      CloseFd(claim.lockFd);
      return claim;
    }
    // Another launch holds the lock: it listens a moment later.
    int fd = -1;
    switch (ConnectToOwnSocket(claim.socketPath, fd, claim.why)) {
      case ConnectResult::Connected:
        // Only the First role keeps the lock file open, so every other outcome closes it.
        CloseFd(claim.lockFd);
        claim.role = Claim::Role::Later;
        claim.peerFd = fd;
        return claim;
      case ConnectResult::Foreign:
        CloseFd(claim.lockFd);
        return claim;
      case ConnectResult::NotThere:
        break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      claim.why = "the running copy did not open its socket in time";
      CloseFd(claim.lockFd);
      return claim;
    }
    // When the holder has ended meanwhile, the next turn takes the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Without a runtime folder, the default Claim is Alone and carries RuntimeFolder's reason.
Claim ClaimInstance(int waitMs) {
  std::string why;
  const std::string folder = RuntimeFolder::Find(why);
  if (folder.empty()) {
    Claim claim;
    claim.why = why;
    return claim;
  }
  return ClaimIn(folder, waitMs);
}

}  // namespace SingleInstance
