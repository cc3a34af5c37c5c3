// Loopback listeners and the sockets they accept. Every socket made here is
// close-on-exec, so no program the process starts holds a listener or a
// connection. An accept that fails for a passing shortage (descriptors,
// buffers, memory, a connection reset before it was taken) is waited out and
// tried again, so a busy moment never ends a listener for good.
#pragma once

#include <chrono>
#include <expected>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "common/io/files.hpp"

namespace common::net {

using tcp = boost::asio::ip::tcp;

struct ListenOptions {
  bool reuse_address = false;
  int backlog = boost::asio::socket_base::max_listen_connections;
  // Send coalescing off (TCP_NODELAY) on the listener, which every accepted
  // connection inherits: no option call per connection.
  bool no_delay = false;
};

// Opens, binds and starts listening on `endpoint`.
std::expected<tcp::acceptor, boost::system::error_code> listen(const boost::asio::any_io_executor& executor,
                                                               const tcp::endpoint& endpoint,
                                                               ListenOptions options = {});

// Whether an accept error only means a passing shortage.
bool is_transient_accept_error(const boost::system::error_code& error);

// Awaits the next connection, taken close-on-exec in one call (accept4), as
// its bare descriptor: nothing of the program knows it yet, so one that is
// not to be served is closed at the cost of that one call. A transient error
// waits `pause` and accepts again; any other error (the listener closed, for
// one) is given back. Puts the listener in non-blocking mode.
boost::asio::awaitable<std::expected<files::Descriptor, boost::system::error_code>> accept(
    tcp::acceptor& acceptor, std::chrono::milliseconds pause = std::chrono::milliseconds(100));

// A connection `acceptor` gave, as a socket whose work runs on `executor`.
std::expected<tcp::socket, boost::system::error_code> adopt(tcp::acceptor& acceptor, files::Descriptor connection,
                                                            const boost::asio::any_io_executor& executor);

// Takes connections in batches for an accept loop that shares its executor
// with other work: a batch is one awaited connection and those that wait
// behind it already, at most `batch`; after a full batch, the next one first
// lets the work that is ready on the executor run. While connections keep
// arriving (a flood of them), an accept never has to wait, so without this
// the loop would hold its thread for as long as the flood lasts and every
// connection served there would stall with it.
class BatchedAccept {
 public:
  explicit BatchedAccept(tcp::acceptor& acceptor, unsigned batch = 16) : acceptor_(acceptor), batch_(batch) {}

  // The next batch, in the order of arrival; the error of `accept` when
  // accepting ended.
  boost::asio::awaitable<std::expected<std::vector<files::Descriptor>, boost::system::error_code>> next();

 private:
  tcp::acceptor& acceptor_;
  unsigned batch_;
  bool full_ = false;
};

// A socket opened close-on-exec for `protocol`, ready to connect.
std::expected<tcp::socket, boost::system::error_code> open_socket(const boost::asio::any_io_executor& executor,
                                                                  const tcp& protocol);

}  // namespace common::net
