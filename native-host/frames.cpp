/*
 * Native messaging frames go in and out of descriptors here. `FrameReader::next` takes a frame's
 * 4-byte length through `fill`, checks it, copies what the buffer already holds into the body, and
 * reads any remainder straight into the body with `read_exact`. `write_frame` joins length and
 * body into one string for `write_all`. Interrupted reads are retried, and errors come back as
 * text.
 */
#include "native-host/frames.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "common/io/files.hpp"

namespace native_host {

namespace {
std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }
}  // namespace

// Loops over short reads and retries on EINTR. A zero-byte read means end of input and stops the
// loop, so the count returned may be below `size`; callers compare it themselves.
std::expected<std::size_t, std::string> read_exact(int fd, char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_text(errno));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
  if (auto written = common::files::write_all(fd, bytes); !written)
    return std::unexpected(common::files::error_text(written.error()));
  return {};
}

// Moves the unread bytes to the front, then reads into the free tail until `count` bytes are held.
// A read may bring in more than `count`; the extra stays buffered for the next frame. On end of
// input it returns success with fewer bytes held, and the caller checks `held()`.
std::expected<void, std::string> FrameReader::fill(std::size_t count) {
  if (held() >= count) return {};
  std::memmove(buffer_, buffer_ + start_, held());
  end_ = held();
  start_ = 0;
  while (end_ < count) {
    ssize_t n = ::read(fd_, buffer_ + end_, sizeof buffer_ - end_);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_text(errno));
    }
    if (n == 0) break;
    end_ += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<std::optional<std::string>, std::string> FrameReader::next() {
  std::uint32_t length;
  if (auto filled = fill(sizeof length); !filled) return std::unexpected(std::move(filled).error());
  // Fewer than 4 bytes after the input ended means no further frame, which is not an error.
  if (held() < sizeof length) return std::optional<std::string>{};
  std::memcpy(&length, buffer_ + start_, sizeof length);
  // The length is copied in the machine's byte order. Example: length 100 with 40 body bytes
  // buffered copies 40, then `read_exact` fetches the other 60.
  if (length == 0 || length > kMaxInboundFrame) return std::unexpected(std::string("message size out of range"));
  start_ += sizeof length;
  std::string body(length, '\0');
  const std::size_t buffered = std::min<std::size_t>(held(), length);
  std::memcpy(body.data(), buffer_ + start_, buffered);
  start_ += buffered;
  if (buffered < body.size()) {
    // The rest of a large body goes straight into it.
    auto got = read_exact(fd_, body.data() + buffered, body.size() - buffered);
    if (!got) return std::unexpected(std::move(got).error());
    if (*got < body.size() - buffered) return std::unexpected(std::string("failed to fill whole buffer"));
  }
  return std::optional<std::string>{std::move(body)};
}

std::expected<void, std::string> write_frame(int fd, std::string_view body) {
  const auto length = static_cast<std::uint32_t>(body.size());
  std::string frame(sizeof length + body.size(), '\0');
  std::memcpy(frame.data(), &length, sizeof length);
  std::memcpy(frame.data() + sizeof length, body.data(), body.size());
  return write_all(fd, frame);
}

}  // namespace native_host
