/*
 * Runs both directions of the relay between the browser and the bridge. `connect_bridge` opens the
 * loopback socket and refuses it unless this user owns the listener. `relay_frames` turns browser
 * frames into JSON lines on the socket and adds `origin` to "hello". `relay_lines` reads the
 * socket's lines through `LineSource` and writes each as a frame. main.cpp runs `relay_lines` on a
 * separate thread over a duplicated descriptor.
 */
#include "native-host/relay.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/io/connect.hpp"
#include "common/io/socket_owner.hpp"
#include "common/json/json_fast.hpp"
#include "common/utf8.hpp"
#include "native-host/frames.hpp"

namespace native_host {

namespace {

std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// Reads a descriptor line by line through an 8 KiB buffer.
class LineSource {
 public:
  explicit LineSource(int fd) : fd_(fd) {}

  // The next line without "\n" (and a "\r" before it); none at the end.
  std::expected<std::optional<std::string>, std::string> next() {
    std::string line;
    for (;;) {
      // The buffer is refilled only once every byte in it has been consumed.
      if (start_ == end_) {
        ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
        if (n < 0) {
          if (errno == EINTR) continue;
          return std::unexpected(system_text(errno));
        }
        if (n == 0) {
          // `pending_` tells a last line without "\n" apart from a clean end. For the input "abc"
          // followed by end of input, "abc" comes back first and none on the next call. For
          // "abc\n", none comes back at once.
          if (line.empty() && !pending_) return std::optional<std::string>{};
          pending_ = false;
          return std::optional<std::string>{std::move(line)};
        }
        start_ = 0;
        end_ = static_cast<std::size_t>(n);
      }
      pending_ = true;
      const char* begin = buffer_ + start_;
      const void* found = std::memchr(begin, '\n', end_ - start_);
      if (!found) {
        line.append(begin, end_ - start_);
        start_ = end_;
        continue;
      }
      const auto length = static_cast<std::size_t>(static_cast<const char*>(found) - begin);
      line.append(begin, length);
      // Skips past the "\n" itself, and the rest of the buffer waits for the next call. Example:
      // buffer "ab\ncd" finds "\n" at offset 2, returns "ab" and leaves `start_` at 3.
      start_ += length + 1;
      pending_ = false;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return std::optional<std::string>{std::move(line)};
    }
  }

 private:
  int fd_;
  char buffer_[8192];
  std::size_t start_ = 0, end_ = 0;
  bool pending_ = false;  // bytes of an unfinished line have been read
};

}  // namespace

std::expected<int, std::string> connect_bridge(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(system_text(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (auto connected = common::net::connect_once(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      !connected) {
    ::close(fd);
    return std::unexpected(connected.error().message());
  }
  // After the desktop program has ended, any local user may listen on its
  // old port: nothing is sent to a listener of another user. The listener is
  // asked, not the connection it holds: one that waits for the first bytes
  // before it completes the handshake belongs to no user until then.
  auto owner = common::net::listener_owner(fd);
  // The socket is closed and the connection refused when the owner cannot be found or differs from
  // the effective uid. Nothing is written before this check.
  if (!owner || *owner != ::geteuid()) {
    ::close(fd);
    if (!owner) return std::unexpected("cannot tell who listens on the bridge port: " + owner.error());
    return std::unexpected(fmt::format("the bridge port {} is held by another user (uid {})", port, *owner));
  }
  int on = 1;
  // Each line is small and awaits an answer, so sending it at once avoids waiting for the
  // coalescing delay.
  if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
    int error = errno;
    ::close(fd);
    return std::unexpected(system_text(error));
  }
  return fd;
}

std::expected<void, std::string> relay_frames(int input, int socket, const std::string& origin) {
  FrameReader frames(input);
  for (;;) {
    auto body = frames.next();
    if (!body) return std::unexpected(std::move(body).error());
    if (!*body) return {};
    auto parsed = common::json::parse_fast(**body);
    if (!parsed) return std::unexpected(std::move(parsed).error());
    nlohmann::json message = std::move(*parsed);
    // Only an object whose "kind" is the string "hello" gets "origin", set or overwritten. Every
    // other message passes through unchanged, apart from being rewritten compactly.
    if (message.is_object()) {
      auto kind = message.find("kind");
      if (kind != message.end() && kind->is_string() && kind->get_ref<const std::string&>() == "hello") {
        message["origin"] = origin;
      }
    }
    std::string line = common::json::write_compact_fast(message);
    // Compact JSON carries no raw line feed, because a line feed inside a string is escaped. The
    // appended one is therefore the only line end.
    line.push_back('\n');
    if (auto sent = write_all(socket, line); !sent) return sent;
  }
}

WriterEnd relay_lines(int socket, int output) {
  WriterEnd end;
  try {
    LineSource source(socket);
    for (;;) {
      auto line = source.next();
      if (!line) {
        end.error = std::move(line).error();
        break;
      }
      if (!*line) break;
      // Oversized or invalid lines end the writer before anything is framed, so the browser never
      // receives them.
      if ((*line)->size() > kMaxOutboundFrame) {
        end.error = "response too large";
        break;
      }
      if (!common::text::is_valid_utf8(**line)) {
        end.error = common::text::kInvalidUtf8;
        break;
      }
      if (auto written = write_frame(output, **line); !written) {
        end.error = std::move(written).error();
        break;
      }
    }
  } catch (...) {
    // An exception sets `panicked`, and the socket is still closed below on every path.
    end.panicked = true;
  }
  ::close(socket);
  return end;
}

}  // namespace native_host
