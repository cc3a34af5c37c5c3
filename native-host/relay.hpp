// The two directions of the relay: browser frames to bridge lines on the main
// thread, bridge lines to browser frames on the writer thread.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace native_host {

// Connects to 127.0.0.1:`port` with send coalescing off, once the listener
// that took the connection is known to be this user's. Errors: the system's
// text, "the bridge port N is held by another user (uid U)", or "cannot tell
// who listens on the bridge port: " and the reason.
std::expected<int, std::string> connect_bridge(std::uint16_t port);

// Frames from `input` become compact JSON lines on `socket`; "hello" gets
// `origin`. Returns at the end of input, or the first error's text.
std::expected<void, std::string> relay_frames(int input, int socket, const std::string& origin);

// How the writer thread ended.
struct WriterEnd {
  bool panicked = false;
  std::string error;  // empty after a clean end of the bridge's stream
};

// Lines from `socket` become frames on `output` until the stream ends or a
// line fails ("response too large", "stream did not contain valid UTF-8", a
// read or write error). Closes `socket` before returning.
WriterEnd relay_lines(int socket, int output);

}  // namespace native_host
