// The per-user runtime folder that holds the running copy's lock and socket,
// and the checks that keep another local user from answering for it.
// Plain POSIX: it runs before the application object exists.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace RuntimeFolder {

// $XDG_RUNTIME_DIR when it is absolute and private to us (see IsPrivate);
// otherwise a folder of our own, <cache home>/quillane/runtime-<host name>,
// made here (see MakePrivate). Never a shared name in /tmp, where another
// user could be there first. Empty, with the reason in `why`, when neither
// can be used: the program then runs without handing launches over.
std::string Find(std::string& why);

// Whether `path` (not followed when it is a link) is a folder owned by the
// effective user with no access for group or others.
bool IsPrivate(const std::string& path, std::string& why);

// Makes `path` with mode 0700 (its missing parents 0700 too) and then checks
// that what is there is private (IsPrivate): a folder someone else made
// first, a link, or one with wider access is refused, never adopted.
bool MakePrivate(const std::string& path, std::string& why);

// The user id of the process at the other end of a connected local socket,
// as the kernel recorded it when the connection (or the listening socket)
// was made; nothing when it cannot be asked.
std::optional<uid_t> PeerUid(int fd);

// Whether the file at `path` is a socket owned by the effective user.
bool SocketIsOurs(const std::string& path);

}  // namespace RuntimeFolder
