#include "runtime-engine/proxy/socket_counts.hpp"

// The kernel's own tcp_info: the C library's lacks the byte counts.
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstddef>
#include <limits>

namespace runtime_engine::proxy {

namespace {

// The kernel's figures of the socket, and how much of them it filled in (an
// older kernel fills less than this program knows of).
struct Info {
  tcp_info figures{};
  socklen_t filled = sizeof figures;
};

std::optional<Info> info_of(int socket) {
  Info info;
  if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info.figures, &info.filled) != 0) return std::nullopt;
  return info;
}

std::optional<std::uint64_t> unread(int socket) {
  int waiting = 0;
  if (::ioctl(socket, FIONREAD, &waiting) != 0 || waiting < 0) return std::nullopt;
  return static_cast<std::uint64_t>(waiting);
}

}  // namespace

std::uint32_t idle_ms(int socket) {
  const auto info = info_of(socket);
  if (!info) return std::numeric_limits<std::uint32_t>::max();
  return std::min(info->figures.tcpi_last_data_recv, info->figures.tcpi_last_data_sent);
}

bool nothing_unread(int socket) { return unread(socket) == std::uint64_t{0}; }

std::optional<std::uint64_t> bytes_arrived(int socket) {
  const auto info = info_of(socket);
  constexpr auto kCountEnds = offsetof(tcp_info, tcpi_bytes_received) + sizeof(tcp_info::tcpi_bytes_received);
  if (!info || info->filled < kCountEnds) return std::nullopt;
  return info->figures.tcpi_bytes_received;
}

std::optional<std::uint64_t> bytes_read(int socket) {
  // Arrived first, waiting after: a byte arriving in between is counted as
  // waiting only.
  const auto arrived = bytes_arrived(socket);
  const auto waiting = unread(socket);
  if (!arrived || !waiting || *waiting > *arrived) return std::nullopt;
  return *arrived - *waiting;
}

}  // namespace runtime_engine::proxy
