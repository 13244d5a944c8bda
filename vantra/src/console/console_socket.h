// The server console's socket: where it lives, how it is opened on both sides, and the check
// that the other side runs as the same user. A console reaches the add-in tasks of a server and
// can stop them, so it is a local socket only, mode 0600, and every connection's peer
// credentials (SO_PEERCRED) are checked: only the same user, or root, is answered.
//
// On Windows the console is a named pipe (console_pipe_windows.cpp): its name is made from the
// data directory, its access list lets only the user who runs the server open it, the first
// instance is made exclusively (nobody can take the name first), and each side checks that the
// process at the other end runs as the same user (or as the system). A connected pipe is held as
// a C runtime descriptor, so both forms share the calls below and close with close().
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "vantra/vtypes.h"

namespace vantra::console {

// "<data directory>/vserver/console" of a server's data directory; on Windows the name of its
// pipe, "\\.\pipe\vantra-console-" and a digest of the data directory's full path in one
// case and one form of separator.
std::string socketPath(std::string_view dataDirectory);

// "<data directory>/vserver/console.lock": held (flock) by the server that listens, so a second
// server on the same data directory never takes the socket from the first.
std::string lockPath(std::string_view dataDirectory);

#if !defined(_WIN32)
// A listening socket bound at `path` with mode 0600 (an old socket file there is removed first;
// the caller holds the lock). -1 with errno set on failure.
int listenAt(const std::string &path);
#endif

// A socket connected to the console at `path`; VERR_NS_UNREACHABLE when nobody listens there.
VSTATUS connectTo(const std::string &path, int &fd);

// True when the peer of a connected socket runs as this process's effective user or as root
// (on Windows: as this process's user or as the system).
bool peerTrusted(int fd);

// Sets send and receive time limits on a socket.
void setTimeouts(int fd, int milliseconds);

// Writes all of `bytes`; false on an error or time-out.
bool writeAll(int fd, std::string_view bytes);

// Reads exactly `size` bytes; false on an error, time-out or early end.
bool readExactly(int fd, void *buffer, std::size_t size);

}  // namespace vantra::console
