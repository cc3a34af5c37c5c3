// The browser connections one gateway holds open, and its ceiling: however
// many connections one client opens, a gateway holds only so many sockets,
// so the rest of the program (agent calls, other accounts' starts) keeps its
// descriptors.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "runtime-engine/proxy/connection.hpp"

namespace runtime_engine::proxy {

// A sixteenth of the process's descriptor limit, between 16 and 256. A
// connection holds up to six descriptors (its two sockets and, while it moves
// bulk data, a pipe each way), so the gateways of several accounts together
// stay well below the program's budget, and far above what a browser keeps
// open to its proxy.
std::size_t open_connection_ceiling();

// Used only on the gateway's loop. At the ceiling a new connection takes the
// place of the one that has been idle longest, by the kernel's count of the
// time since its browser socket last sent or received data; that one is
// closed at once.
class OpenConnections {
 public:
  explicit OpenConnections(std::size_t ceiling) : ceiling_(ceiling) {}

  void admit(const std::shared_ptr<Connection>& connection);

 private:
  std::size_t ceiling_;
  std::vector<std::weak_ptr<Connection>> open_;
};

}  // namespace runtime_engine::proxy
