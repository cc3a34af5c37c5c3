// Telling when the peer of a connection leaves it, without reading what it
// sent: its bytes stay in the socket for whoever reads them next.
#pragma once

#include "runtime-engine/proxy/upstream.hpp"

namespace runtime_engine::proxy {

// Completes once the peer of `socket` has ended its sending side or reset the
// connection, whatever bytes of it wait unread. Never completes when the
// system gives no means to watch (no descriptor left). Cancellable.
asio::awaitable<void> peer_hang_up(tcp::socket& socket);

// Whether the peer of `socket` has ended its sending side or reset the
// connection by now (false when the system cannot tell).
bool peer_hung_up(tcp::socket& socket);

}  // namespace runtime_engine::proxy
