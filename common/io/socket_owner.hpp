// Who holds the other end of a connection on this machine. Every local user
// may listen on a free loopback port or connect to one, so a loopback client
// or server that trusts only its own user asks the kernel which user owns the
// socket at the other end before it sends or serves anything.
#pragma once

#include <sys/types.h>

#include <expected>
#include <string>

namespace common::net {

// The user owning the socket at the other end of the TCP socket `fd` that a
// server accepted, when that end is on this machine: the user whose process
// connected. A socket its process has closed is nobody's. Asks the kernel's
// socket diagnostics for that one socket, and reads /proc/net/tcp and tcp6
// only where those diagnostics cannot be asked. Error: a text naming what
// failed, among them "no socket of this machine holds the other end" and,
// for an end still in its handshake (which the kernel lists as user 0's),
// "the other end is still in its handshake, which no user owns yet".
std::expected<uid_t, std::string> peer_owner(int fd);

// The same, read from /proc/net/tcp and tcp6 only.
std::expected<uid_t, std::string> peer_owner_from_tables(int fd);

// The user owning the listener that takes connections to the address the
// client socket `fd` connected to, when it is on this machine: the user who
// serves the connection, whether it has been accepted yet or not. A
// connection the listener has not taken in full (its handshake waits for the
// first bytes) is owned by no user yet, so the listener is asked, never the
// connection at the other end. One question to the socket diagnostics, the
// tables where those cannot be asked. Error: a text naming what failed, among
// them "no listener of this machine takes connections to the other end".
std::expected<uid_t, std::string> listener_owner(int fd);

// The same, read from /proc/net/tcp and tcp6 only.
std::expected<uid_t, std::string> listener_owner_from_tables(int fd);

}  // namespace common::net
