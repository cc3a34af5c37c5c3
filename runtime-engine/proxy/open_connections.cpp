#include "runtime-engine/proxy/open_connections.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace runtime_engine::proxy {

namespace {

// A tunnel whose site sent last and through which nothing has passed either
// way for this long has ended its last exchange: a kept connection between
// the browser's requests. Bytes of an answer still coming pass more often.
constexpr std::uint32_t kSettledTunnelMs = 1'000;

// Milliseconds since the browser's socket last sent or received data; a
// socket the kernel tells nothing of counts as idle for ever.
std::uint32_t idle_ms(Connection& connection) {
  tcp_info info{};
  socklen_t size = sizeof info;
  if (::getsockopt(connection.browser.socket().native_handle(), IPPROTO_TCP, TCP_INFO, &info, &size) != 0) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  return std::min(info.tcpi_last_data_recv, info.tcpi_last_data_sent);
}

// Whether a tunnel is taken to hold no request: its browser has sent nothing
// into it (a connection made ahead of need), or its site sent last and it has
// settled (a kept connection whose answer came). The gateway cannot see the
// requests inside; a browser sends its request again on a kept connection
// that closed. A tunnel whose browser sent last holds a request however long
// its site takes (a long poll), which closing it would lose or send twice.
bool settled_tunnel(Connection& connection) {
  if (!connection.tunnel_used) return true;
  return !connection.browser_sent_last && idle_ms(connection) >= kSettledTunnelMs;
}

// Whether the connection holds no request: its browser has not begun one
// (nothing read of it, nothing waiting to be read), or its answer was sent
// whole, or it is a settled tunnel.
bool between_requests(Connection& connection) {
  if (connection.phase == Connection::Phase::answered) return true;
  if (connection.phase == Connection::Phase::tunnel) return settled_tunnel(connection);
  if (connection.phase != Connection::Phase::awaiting_request) return false;
  int waiting = 0;
  return ::ioctl(connection.browser.socket().native_handle(), FIONREAD, &waiting) == 0 && waiting == 0;
}

}  // namespace

std::size_t open_connection_ceiling() {
  constexpr rlim_t kFewest = 16, kMost = 256;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMost;
  return static_cast<std::size_t>(std::clamp(limit.rlim_cur / 16, kFewest, kMost));
}

Admission OpenConnections::admit(const std::shared_ptr<Connection>& connection) {
  const auto gone = [](const auto& open) {
    auto held = open.lock();
    return !held || held->closed;
  };
  std::erase_if(open_, gone);
  std::erase_if(refusing_, gone);
  if (open_.size() >= ceiling_) {
    std::vector<std::shared_ptr<Connection>> idle;
    for (const auto& open : open_) {
      if (auto held = open.lock(); between_requests(*held)) idle.push_back(std::move(held));
    }
    if (idle.empty()) {
      if (refusing_.size() >= ceiling_) return Admission::dropped;
      refusing_.push_back(connection);
      return Admission::refused;
    }
    auto idlest = *std::ranges::max_element(idle, {}, [](const auto& held) { return idle_ms(*held); });
    idlest->close();
    std::erase_if(open_, gone);
  }
  open_.push_back(connection);
  return Admission::served;
}

}  // namespace runtime_engine::proxy
