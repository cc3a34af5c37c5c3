// Native messaging frames: a 4-byte length in the machine's byte order, then
// that many bytes of UTF-8 JSON. Plus the descriptor I/O both directions use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "automation-bridge/lib/line_limits.hpp"

namespace native_host {

inline constexpr std::uint32_t kMaxInboundFrame = automation_bridge::kMaxExtensionMessage;  // from the browser
inline constexpr std::size_t kMaxOutboundFrame = automation_bridge::kMaxBrowserMessage;     // to the browser

// Reads exactly `size` bytes. Returns how many were read before the end of
// input (less than `size` only at the end), or the system's error text.
std::expected<std::size_t, std::string> read_exact(int fd, char* data, std::size_t size);

// Writes every byte, or gives the system's error text ("failed to write whole
// buffer" when a write takes nothing).
std::expected<void, std::string> write_all(int fd, std::string_view bytes);

// Reads frames from a descriptor through a buffer, so that a frame's length
// and a body that fits come in with one read.
class FrameReader {
 public:
  explicit FrameReader(int fd) : fd_(fd) {}

  // The next frame's body; none when the input ends within the length field.
  // Errors: "message size out of range", "failed to fill whole buffer", or
  // the system's text.
  std::expected<std::optional<std::string>, std::string> next();

 private:
  // Reads until the buffer holds `count` bytes or the input ends.
  std::expected<void, std::string> fill(std::size_t count);
  std::size_t held() const { return end_ - start_; }

  int fd_;
  char buffer_[64 * 1024];
  std::size_t start_ = 0, end_ = 0;
};

// Writes one frame (length, then body) in a single write sequence.
std::expected<void, std::string> write_frame(int fd, std::string_view body);

}  // namespace native_host
