// Copying one direction of a browser connection once its heads are dealt
// with. Between two plain TCP sockets a bulk transfer goes through a pipe with
// splice(2) and never enters the program (on a thread that holds SIGPIPE
// back, as a gateway's event loop does; elsewhere through a buffer); a TLS
// stream on either side is copied through a buffer. Each wake-up moves
// everything the kernel can take, so a transfer waits only when its source is
// empty or its destination full. Asio-heavy: include only from the proxy's
// own sources.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>

#include "runtime-engine/proxy/upstream.hpp"

namespace runtime_engine::proxy {

// What a copy does to its destination when its source ends.
enum class AtSourceEnd { shut_down_destination, leave_destination };

inline constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

// Told each time bytes have been taken from the source (not for each byte):
// the bytes when they passed through the program, empty when they went
// through a pipe unseen, and their count.
using BytesTaken = std::function<void(std::string_view seen, std::uint64_t count)>;

// Copies `from` to `to` until `from` ends or `limit` bytes have been copied,
// and returns how many were. At the end of `from`, `at_end` says whether the
// writing half of `to` is ended. Throws boost::system::system_error on a read
// or write error (also when the operation is cancelled or a socket closed).
asio::awaitable<std::uint64_t> copy_stream(ByteStream& from, ByteStream& to, std::uint64_t limit, AtSourceEnd at_end,
                                           BytesTaken taken = {});

}  // namespace runtime_engine::proxy
