#include "runtime-engine/proxy/open_connections.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace runtime_engine::proxy {

namespace {

// A tunnel that holds no request the gateway can tell of, through which
// nothing has passed either way for this long, has ended its last exchange: a
// kept connection between the browser's requests, or one whose TLS handshake
// was made ahead of need. An answer still coming (a download, a stream of
// events) rarely pauses this long; a request about to be sent after a
// handshake comes at once.
constexpr std::uint32_t kSettledTunnelMs = 5'000;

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

// Nothing the browser sent waits unread on its socket.
bool nothing_unread(Connection& connection) {
  int waiting = 0;
  return ::ioctl(connection.browser.socket().native_handle(), FIONREAD, &waiting) == 0 && waiting == 0;
}

// How surely a connection holds no request, from least to most.
enum class Vacancy {
  none,     // it may hold one
  settled,  // a tunnel whose last exchange seems ended: an answer still coming is unlikely
  sure,     // nothing of a request was sent, or its answer was sent whole
};

// Where the connection stands between requests. A connection whose browser
// has not begun a request (nothing read of it, nothing waiting to be read)
// or whose answer was sent whole, and a tunnel the browser has sent nothing
// into (a connection made ahead of need: nothing read of it since it opened,
// nothing waiting to be read), surely hold none. The gateway
// cannot see the requests inside a tunnel (a browser sends its request again
// on a kept connection that closed): one that holds no request it can tell
// of is settled once quiet; one whose browser's request may wait holds it
// however long its site takes (a long poll), as closing it would lose the
// request or send it twice.
Vacancy vacancy(Connection& connection) {
  switch (connection.phase) {
    case Connection::Phase::answered: return Vacancy::sure;
    case Connection::Phase::tunnel:
      if (connection.traffic.untouched() && nothing_unread(connection)) return Vacancy::sure;
      if (connection.traffic.holds_request() || idle_ms(connection) < kSettledTunnelMs) return Vacancy::none;
      return Vacancy::settled;
    case Connection::Phase::awaiting_request: return nothing_unread(connection) ? Vacancy::sure : Vacancy::none;
    case Connection::Phase::in_exchange: return Vacancy::none;
  }
  return Vacancy::none;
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
    // The connection that most surely holds no request, of those the one idle longest.
    std::shared_ptr<Connection> given_up;
    std::pair<Vacancy, std::uint32_t> best{Vacancy::none, 0};
    for (const auto& open : open_) {
      auto held = open.lock();
      const Vacancy place = vacancy(*held);
      if (place == Vacancy::none) continue;
      const std::pair<Vacancy, std::uint32_t> rank{place, idle_ms(*held)};
      if (!given_up || rank > best) {
        given_up = std::move(held);
        best = rank;
      }
    }
    if (!given_up) {
      if (refusing_.size() >= ceiling_) return Admission::dropped;
      refusing_.push_back(connection);
      return Admission::refused;
    }
    given_up->close();
    std::erase_if(open_, gone);
  }
  open_.push_back(connection);
  return Admission::served;
}

}  // namespace runtime_engine::proxy
