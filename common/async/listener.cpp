/*
 * Builds listening sockets, takes connections off them as bare close-on-exec descriptors through
 * accept4 on a non-blocking listener, and turns chosen descriptors into Asio sockets. accept
 * retries by itself on EINTR, readiness waits and transient shortages. BatchedAccept calls accept
 * for the first connection of a batch, then drains what is already pending without waiting, and
 * yields to the executor after a full batch. open_socket gives outgoing sockets the same
 * close-on-exec flag.
 */
#include "common/async/listener.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/process/descriptors.hpp"

namespace common::net {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

// Turns a failure of close_on_exec into an error_code in the generic category, and gives an empty
// code on success.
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
  if (!error) error = keep_private(acceptor.native_handle());
  // Each step runs only while no error has occurred, so the first failure is the one returned and
  // the acceptor goes away without listening.
  if (!error && options.reuse_address) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
  if (!error && options.no_delay) acceptor.set_option(tcp::no_delay(true), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(options.backlog, error);
  if (error) return std::unexpected(error);
  return acceptor;
}

bool is_transient_accept_error(const error_code& error) {
  return error == asio::error::no_descriptors ||                         // EMFILE
         error == boost::system::errc::too_many_files_open_in_system ||  // ENFILE
         error == asio::error::no_buffer_space || error == asio::error::no_memory ||
         error == asio::error::connection_aborted || error == boost::system::errc::protocol_error ||
         error == asio::error::connection_reset;
}

asio::awaitable<std::expected<files::Descriptor, error_code>> accept(tcp::acceptor& acceptor,
                                                                     std::chrono::milliseconds pause) {
  error_code error;
  // Non-blocking mode makes accept4 below answer EAGAIN instead of holding the thread, and it lets
  // BatchedAccept's extra calls return at once.
  if (!acceptor.non_blocking()) acceptor.non_blocking(true, error);
  if (error) co_return std::unexpected(error);
  for (;;) {
    const int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) co_return files::Descriptor(fd);
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Waits for the listener to become readable; a failed wait (the listener closed, for one)
      // ends accept with that error.
      auto [waited] = co_await acceptor.async_wait(tcp::acceptor::wait_read, asio::as_tuple(asio::use_awaitable));
      if (waited) co_return std::unexpected(waited);
      continue;
    }
    if (errno == EINTR) continue;
    error = error_code(errno, asio::error::get_system_category());
    if (!is_transient_accept_error(error)) co_return std::unexpected(error);
    // On a transient error, waits out `pause` (100 ms by default) and tries again; the timer's own
    // result is not checked.
    asio::steady_timer wait(acceptor.get_executor(), pause);
    co_await wait.async_wait(asio::as_tuple(asio::use_awaitable));
  }
}

std::expected<tcp::socket, error_code> adopt(tcp::acceptor& acceptor, files::Descriptor connection,
                                             const asio::any_io_executor& executor) {
  error_code error;
  // The listener's endpoint supplies the protocol, IPv4 or IPv6, that the accepted descriptor is
  // assigned with.
  const auto local = acceptor.local_endpoint(error);
  if (error) return std::unexpected(error);
  tcp::socket socket(executor);
  socket.assign(local.protocol(), connection.get(), error);
  if (error) return std::unexpected(error);
  connection.release();  // the socket holds it now
  return socket;
}

asio::awaitable<std::expected<std::vector<files::Descriptor>, error_code>> BatchedAccept::next() {
  if (full_) {
    // To the back of the executor's queue: what became ready meanwhile (the
    // connections' reads and writes) runs first.
    co_await asio::post(acceptor_.get_executor(), asio::use_awaitable);
  }
  auto first = co_await accept(acceptor_);
  if (!first) co_return std::unexpected(first.error());
  std::vector<files::Descriptor> batch;
  batch.push_back(std::move(*first));
  // Those already waiting: one call each, none waits. A failure (none
  // waiting, a passing shortage) ends the batch; the next accept sees it.
  while (batch.size() < batch_) {
    const int fd = ::accept4(acceptor_.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) break;
    batch.emplace_back(fd);
  }
  // With batch_ 16, a batch of 16 sets full_ and the next call yields first. A batch of 3 means
  // the pending queue ran dry, so no yield follows.
  full_ = batch.size() == batch_;
  co_return batch;
}

std::expected<tcp::socket, error_code> open_socket(const asio::any_io_executor& executor, const tcp& protocol) {
  tcp::socket socket(executor);
  const int fd = ::socket(protocol.family(), SOCK_STREAM | SOCK_CLOEXEC, protocol.protocol());
  if (fd < 0) return std::unexpected(error_code(errno, asio::error::get_system_category()));
  error_code error;
  socket.assign(protocol, fd, error);
  if (error) {
    ::close(fd);
    return std::unexpected(error);
  }
  return socket;
}

}  // namespace common::net
