#include "runtime-engine/proxy/hang_up.hpp"

#include <poll.h>
#include <sys/epoll.h>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "common/io/files.hpp"

namespace runtime_engine::proxy {

namespace {

// An epoll instance of its own that holds only the socket's hang-up: it turns
// readable once the peer's FIN or reset has come, which the event loop's own
// watch of the socket (readable, also for bytes) cannot tell apart.
common::files::Descriptor hang_up_watch(int socket) {
  common::files::Descriptor watch(::epoll_create1(EPOLL_CLOEXEC));
  if (!watch) return watch;
  epoll_event event{};
  event.events = EPOLLRDHUP;  // a reset comes as EPOLLHUP and EPOLLERR, which are always told
  if (::epoll_ctl(watch.get(), EPOLL_CTL_ADD, socket, &event) != 0) return {};
  return watch;
}

}  // namespace

asio::awaitable<void> peer_hang_up(tcp::socket& socket) {
  auto executor = co_await asio::this_coro::executor;
  auto watch = hang_up_watch(socket.native_handle());
  asio::posix::stream_descriptor descriptor(executor);
  error_code ec;
  if (watch) descriptor.assign(watch.get(), ec);
  if (watch && !ec) {
    watch.release();  // the descriptor object closes it from now on
    co_await descriptor.async_wait(asio::posix::stream_descriptor::wait_read, asio::use_awaitable);
    co_return;
  }
  asio::steady_timer never(executor, asio::steady_timer::time_point::max());
  co_await never.async_wait(asio::use_awaitable);
}

bool peer_hung_up(tcp::socket& socket) {
  pollfd watched{socket.native_handle(), POLLRDHUP, 0};
  return ::poll(&watched, 1, 0) == 1 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace runtime_engine::proxy
