#include "runtime-engine/proxy/open_connections.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace runtime_engine::proxy {

namespace {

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

}  // namespace

std::size_t open_connection_ceiling() {
  constexpr rlim_t kFewest = 16, kMost = 256;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMost;
  return static_cast<std::size_t>(std::clamp(limit.rlim_cur / 16, kFewest, kMost));
}

void OpenConnections::admit(const std::shared_ptr<Connection>& connection) {
  std::erase_if(open_, [](const auto& open) {
    auto held = open.lock();
    return !held || held->closed;
  });
  if (open_.size() >= ceiling_ && !open_.empty()) {
    auto idlest = std::ranges::max_element(open_, {}, [](const auto& open) { return idle_ms(*open.lock()); });
    idlest->lock()->close();
    open_.erase(idlest);
  }
  open_.push_back(connection);
}

}  // namespace runtime_engine::proxy
