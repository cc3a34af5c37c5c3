// Who holds the other end of a connection on this machine. Every local user
// may listen on a free loopback port or connect to one, so a loopback client
// or server that trusts only its own user asks the kernel which user owns the
// socket at the other end before it sends or serves anything.
#pragma once

#include <sys/types.h>

#include <expected>
#include <string>

namespace common::net {

// The user owning the socket at the other end of the connected TCP socket
// `fd`, when that end is on this machine: for a client, the user whose
// listener took the connection (also while it still waits to be accepted);
// for a server, the user whose process connected; a socket its process has
// closed is nobody's. Asks the kernel's socket diagnostics for that one
// socket, and reads /proc/net/tcp and tcp6 only where those diagnostics
// cannot be asked. Error: a text naming what failed, among them "no socket
// of this machine holds the other end".
std::expected<uid_t, std::string> peer_owner(int fd);

// The same, read from /proc/net/tcp and tcp6 only.
std::expected<uid_t, std::string> peer_owner_from_tables(int fd);

}  // namespace common::net
