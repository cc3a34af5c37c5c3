// The browser connections one gateway holds open, and its ceiling: however
// many connections one client opens, a gateway holds only so many sockets,
// so the rest of the program (agent calls, other accounts' starts) keeps its
// descriptors.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include "runtime-engine/proxy/connection.hpp"

namespace runtime_engine::proxy {

// A tunnel whose records cannot tell whether its browser's request was
// answered (`TunnelTraffic::Waiting::untold`: after the request a TLS 1.3
// site's lone record, a session ticket or the whole answer, or no more than an
// answer as small as HTTP/2's acknowledgements) has ended its last exchange
// once quiet this long: longer than a long poll is commonly held, as the web's
// servers and load balancers close a connection quiet for a minute.
inline constexpr std::chrono::milliseconds kUntoldTunnelQuiet = std::chrono::seconds(65);

// A sixteenth of the process's descriptor limit, between 16 and 256. A
// connection holds up to seven descriptors (its two sockets, while its
// request is under way the watch of its browser's leaving, and while it moves
// bulk data a pipe each way), so the gateways of several accounts together
// stay well below the program's budget, and far above what a browser keeps
// open to its proxy.
std::size_t open_connection_ceiling();

// What becomes of a new connection.
enum class Admission {
  served,   // it has a place
  refused,  // answered 503 (`refuse`): every place holds a request under way or a tunnel in use
  dropped,  // closed at once: as many connections are being refused already
};

// Used only on the gateway's loop. At the ceiling a new connection takes the
// place of one that holds no request, which is closed at once: first one
// that surely holds none (its browser has not sent a byte of a request yet,
// or its answer was sent whole, or it is a tunnel the browser has sent
// nothing into), else a tunnel that holds no request the gateway can tell of
// (`TunnelTraffic`) and has been quiet both ways for five seconds, or one
// whose records cannot tell whether its request was answered and has been
// quiet for `untold_quiet`; of those, the one idle longest by the kernel's
// count of the time since its browser socket last sent or received data. A connection with a request under way, or a
// tunnel whose browser's request surely still waits for its answer, is never given up: without another place the
// newcomer is refused. (A request whose browser has left ends by itself at once, and its place with it.)
class OpenConnections {
 public:
  explicit OpenConnections(std::size_t ceiling, std::chrono::milliseconds untold_quiet = kUntoldTunnelQuiet)
      : ceiling_(ceiling), untold_quiet_(untold_quiet) {}

  Admission admit(const std::shared_ptr<Connection>& connection);

 private:
  std::size_t ceiling_;
  std::chrono::milliseconds untold_quiet_;
  std::vector<std::weak_ptr<Connection>> open_;
  std::vector<std::weak_ptr<Connection>> refusing_;
};

}  // namespace runtime_engine::proxy
