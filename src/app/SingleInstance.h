// Which launch owns the window. The first launch takes an flock on a lock
// file in the private runtime folder and listens on the socket beside it,
// before any window is built; a later launch finds the lock taken, waits
// for that socket and hands its paths over. Launches a few milliseconds
// apart therefore never both open a window. Plain POSIX: it runs before the
// application object exists, so a later launch connects (and the running
// copy holds its intake open for it, see OpenDocuments::Server) while it is
// still starting up.
#pragma once

#include <string>

namespace SingleInstance {

// How long a later launch waits for the first one's socket.
constexpr int kWaitForSocketMs = 10000;

struct Claim {
  enum class Role {
    First,  // owns the window; `lockFd` held for the life of the process
    Later,  // `peerFd` is connected to the first launch (peer checked)
    Alone,  // runs a window of its own without handing anything over
  };
  Role role = Role::Alone;
  int lockFd = -1;
  int listenFd = -1;  // First: the listening socket (-1 when it failed, see `why`)
  int peerFd = -1;
  std::string socketPath;
  std::string why;  // what went wrong, for one line on standard error
};

// The lock file and socket names inside the runtime folder.
std::string LockPath(const std::string& folder);
std::string SocketPath(const std::string& folder);

// Claims the instance in `folder` (a private runtime folder, see
// RuntimeFolder). A later launch waits up to `waitMs` for the socket; a
// socket or a listener that belongs to another user is never written to:
// the launch then runs alone.
Claim ClaimIn(const std::string& folder, int waitMs = kWaitForSocketMs);

// ClaimIn the runtime folder (RuntimeFolder::Find); Alone when there is none.
Claim ClaimInstance(int waitMs = kWaitForSocketMs);

enum class ConnectResult { Connected, NotThere, Foreign };
// Connects to the socket at `path` only when the file is a socket of ours
// and the process listening on it runs as us (SO_PEERCRED). `fd` is the
// connected socket for Connected, else -1.
ConnectResult ConnectToOwnSocket(const std::string& path, int& fd, std::string& why);

}  // namespace SingleInstance
