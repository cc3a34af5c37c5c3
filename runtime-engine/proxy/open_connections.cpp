#include "runtime-engine/proxy/open_connections.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "runtime-engine/proxy/socket_counts.hpp"

namespace runtime_engine::proxy {

namespace {

// A tunnel that holds no request the gateway can tell of, through which
// nothing has passed either way for this long, has ended its last exchange: a
// kept connection between the browser's requests, or one whose TLS handshake
// was made ahead of need. An answer still coming (a download, a stream of
// events) rarely pauses this long; a request about to be sent after a
// handshake comes at once.
constexpr std::chrono::milliseconds kSettledTunnel{5'000};

int browser_socket(Connection& connection) { return connection.browser.socket().native_handle(); }

// How surely a connection holds no request, from least to most.
enum class Vacancy {
  none,     // it may hold one
  settled,  // a tunnel whose last exchange seems ended: an answer still coming is unlikely
  sure,     // nothing of a request was sent, or its answer was sent whole
};

// A tunnel quiet both ways for `ms` is settled.
Vacancy quiet_for(Connection& connection, std::chrono::milliseconds ms) {
  return std::chrono::milliseconds(idle_ms(browser_socket(connection))) < ms ? Vacancy::none : Vacancy::settled;
}

// Where the connection stands between requests. A connection whose browser
// has not begun a request (nothing read of it, nothing waiting to be read)
// or whose answer was sent whole, and a tunnel the browser has sent nothing
// into (a connection made ahead of need: no byte of the browser has arrived
// since it was told the tunnel is open, nor waits from before), surely hold
// none. A tunnel's bytes count from their arrival, not from when its relay's
// handler sees them: a read already made but not yet handled may be a
// request. The gateway cannot see the requests inside a tunnel (a browser
// sends its request again on a kept connection that closed): one that holds
// no request it can tell of is settled once quiet; one whose browser's
// request may wait holds it however long its site takes (a long poll), as
// closing it would lose the request or send it twice, unless the site has
// sent since what may be the answer: then it holds it through a long quiet.
Vacancy vacancy(Connection& connection, std::chrono::milliseconds untold_quiet) {
  switch (connection.phase) {
    case Connection::Phase::answered: return Vacancy::sure;
    case Connection::Phase::tunnel:
      if (connection.traffic.untouched() && connection.read_before_tunnel &&
          bytes_arrived(browser_socket(connection)) == connection.read_before_tunnel) {
        return Vacancy::sure;
      }
      switch (connection.traffic.waiting()) {
        case TunnelTraffic::Waiting::request: return Vacancy::none;
        case TunnelTraffic::Waiting::untold: return quiet_for(connection, untold_quiet);
        case TunnelTraffic::Waiting::none: return quiet_for(connection, kSettledTunnel);
      }
      return Vacancy::none;
    case Connection::Phase::awaiting_request:
      return nothing_unread(browser_socket(connection)) ? Vacancy::sure : Vacancy::none;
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
      const Vacancy place = vacancy(*held, untold_quiet_);
      if (place == Vacancy::none) continue;
      const std::pair<Vacancy, std::uint32_t> rank{place, idle_ms(browser_socket(*held))};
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
