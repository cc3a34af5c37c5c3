// Who holds the other end of a connection on this machine. Every local user
// may listen on a free loopback port or connect to one, so a loopback client
// or server that trusts only its own user asks the kernel which user owns the
// socket at the other end before it sends or serves anything.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <memory>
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

struct Diagnostics;
struct Tables;

// `peer_owner` for the connections one listener accepts, in batches. Keeps
// one channel to the kernel's socket diagnostics, opened with it (and again
// at the next batch when that failed, or when the channel did), so that a
// lookup needs no descriptor of its own (at the descriptor limit the
// connection just accepted took the last one). Where the diagnostics cannot
// be asked, /proc/net/tcp and tcp6 are read and parsed once per batch, at its
// first lookup, not once per connection: a batch holds only connections
// accepted before it began.
class PeerOwners {
 public:
  enum class Source { diagnostics_first, tables_only };

  explicit PeerOwners(Source source = Source::diagnostics_first);
  ~PeerOwners();
  PeerOwners(PeerOwners&&) noexcept;
  PeerOwners& operator=(PeerOwners&&) noexcept;

  // The user owning the other end of the accepted connection `fd`, as
  // `peer_owner` says it.
  std::expected<uid_t, std::string> owner(int fd);

  // Begins a batch: the tables are read again when a lookup next needs them.
  void new_batch();

 private:
  Source source_;
  std::unique_ptr<Diagnostics> diagnostics_;
  std::unique_ptr<Tables> tables_;
};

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

// Who holds port `port` of 127.0.0.1: the user owning the TCP socket bound
// to it (to that address or to every address of its family): a listener, a
// socket only bound to the port, which no connection reaches (the kernel
// lists those from Linux 6.8 on), or a connection made from the port. What
// the kernel keeps of a closed connection (TIME_WAIT) holds the port too,
// for a minute, and belongs to no user any more: for it, the user owning the
// socket at its other end is named. Nothing connects to the port: a listener
// whose queue is full is named as well. Asks the socket diagnostics for a
// listing of the sockets, and reads the listeners of /proc/net/tcp and tcp6
// where those cannot be asked. Error: a text naming what failed, among them
// "no socket of this machine holds the port".
struct PortHolder {
  enum class Kind {
    socket,             // `owner` owns the socket that holds the port
    closed_connection,  // `owner` owns the other end of the closed connection that holds it
  };
  uid_t owner = 0;
  Kind kind = Kind::socket;
};
std::expected<PortHolder, std::string> loopback_port_holder(std::uint16_t port);

}  // namespace common::net
