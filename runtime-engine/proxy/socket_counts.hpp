// What the kernel counts of a connected TCP socket: how long it has been
// quiet, and how many of its peer's bytes have arrived and been read. The
// counts are the kernel's, not the program's: a read the event loop has made
// but whose handler has not run yet already counts as read.
#pragma once

#include <cstdint>
#include <optional>

namespace runtime_engine::proxy {

// Milliseconds since the socket last sent or received data; a socket the
// kernel tells nothing of counts as idle for ever.
std::uint32_t idle_ms(int socket);

// Nothing the peer sent waits unread on the socket.
bool nothing_unread(int socket);

// The peer's bytes that have arrived on the socket since it connected, read
// or not. None when the kernel does not tell.
std::optional<std::uint64_t> bytes_arrived(int socket);

// The peer's bytes read from the socket so far: those arrived less those
// waiting. A byte that arrives while it is counted makes the figure smaller,
// never larger. None when the kernel does not tell.
std::optional<std::uint64_t> bytes_read(int socket);

}  // namespace runtime_engine::proxy
