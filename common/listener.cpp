/*
 * Opens TCP listening sockets and accepts connections with Asio, marking each descriptor it
 * creates close-on-exec so that a program started later does not inherit it. listen runs open,
 * marking, optional address reuse, bind and listen in that order and stops at the first error.
 * accept is a coroutine loop: it returns the first accepted socket, pauses and retries after
 * errors that a later attempt may clear, and returns any other error. open_socket gives an
 * unconnected socket that is marked the same way.
 */
#include "common/listener.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/descriptors.hpp"

namespace common::net {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

// Converts the std::error_code from close_on_exec into a Boost code with the same number in the
// generic category, so it can join the Asio error chain; an empty code stays empty.
error_code keep_private(int fd) {
  auto failed = descriptors::close_on_exec(fd);
  return failed ? error_code(failed.value(), boost::system::generic_category()) : error_code();
}

}  // namespace

std::expected<tcp::acceptor, error_code> listen(const asio::any_io_executor& executor, const tcp::endpoint& endpoint,
                                                ListenOptions options) {
  tcp::acceptor acceptor(executor);
  error_code error;
  acceptor.open(endpoint.protocol(), error);
  // The descriptor is marked before bind and listen, so it is already close-on-exec by the time it
  // can receive connections.
  if (!error) error = keep_private(acceptor.native_handle());
  if (!error && options.reuse_address) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
  if (!error) acceptor.bind(endpoint, error);
  // The backlog from the options is passed unchanged to the kernel's listen queue.
  if (!error) acceptor.listen(options.backlog, error);
  if (error) return std::unexpected(error);
  return acceptor;
}

// These errors describe a passing shortage of descriptors, buffers or memory, or a connection the
// peer dropped before it was accepted. The acceptor stays usable after each of them.
bool is_transient_accept_error(const error_code& error) {
  return error == asio::error::no_descriptors ||                         // EMFILE
         error == boost::system::errc::too_many_files_open_in_system ||  // ENFILE
         error == asio::error::no_buffer_space || error == asio::error::no_memory ||
         error == asio::error::connection_aborted || error == boost::system::errc::protocol_error ||
         error == asio::error::connection_reset;
}

asio::awaitable<std::expected<tcp::socket, error_code>> accept(tcp::acceptor& acceptor,
                                                               std::chrono::milliseconds pause) {
  // The accepted sockets run on the acceptor's own executor.
  co_return co_await accept(acceptor, acceptor.get_executor(), pause);
}

asio::awaitable<std::expected<tcp::socket, error_code>> accept(tcp::acceptor& acceptor,
                                                               asio::any_io_executor socket_executor,
                                                               std::chrono::milliseconds pause) {
  for (;;) {
    // as_tuple hands back the error next to the socket instead of throwing, so the loop can sort
    // the error.
    auto [error, socket] = co_await acceptor.async_accept(socket_executor, asio::as_tuple(asio::use_awaitable));
    if (!error) {
      keep_private(socket.native_handle());
      co_return std::move(socket);
    }
    if (!is_transient_accept_error(error)) co_return std::unexpected(error);
    // After EMFILE, for example, an immediate retry would fail again at once. The pause leaves
    // time for descriptors to be freed, and the timer's own result is not checked because the loop
    // retries either way.
    asio::steady_timer wait(acceptor.get_executor(), pause);
    co_await wait.async_wait(asio::as_tuple(asio::use_awaitable));
  }
}

std::expected<tcp::socket, error_code> open_socket(const asio::any_io_executor& executor, const tcp& protocol) {
  tcp::socket socket(executor);
  error_code error;
  socket.open(protocol, error);
  if (!error) error = keep_private(socket.native_handle());
  if (error) return std::unexpected(error);
  return socket;
}

}  // namespace common::net
