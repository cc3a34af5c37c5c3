#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "common/async/listener.hpp"
#include "common/async/own_user_accept.hpp"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// The soft limit of open descriptors for as long as it lives, then the
// limit as it was.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lower = saved_;
    lower.rlim_cur = soft;
    set_ = ::setrlimit(RLIMIT_NOFILE, &lower) == 0;
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  bool set() const { return set_; }

 private:
  rlimit saved_{};
  bool set_ = false;
};

// The user's own connection is served when accepting it took the last
// descriptor the process may open: telling whose it is must not need one.
TEST(OwnUserAccept, ServesTheUsersConnectionThatTookTheLastDescriptor) {
  asio::io_context io;
  auto acceptor = common::net::listen(io.get_executor(), tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  ASSERT_TRUE(acceptor);
  common::net::OwnUserAccept accepting(*acceptor);
  tcp::socket client(io);
  client.connect(acceptor->local_endpoint());

  // The lowest free descriptor is the only one left below the limit.
  const int lowest = ::dup(0);
  ASSERT_GE(lowest, 0);
  ::close(lowest);
  std::optional<bool> served;
  {
    DescriptorLimit limit(static_cast<rlim_t>(lowest) + 1);
    ASSERT_TRUE(limit.set());
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          auto connection = co_await accepting.next();
          served = connection.has_value();
        },
        asio::detached);
    io.run_for(std::chrono::seconds(5));
  }
  // Closed unread, the connection would leave the accept waiting for another.
  ASSERT_TRUE(served.has_value()) << "the user's connection was refused";
  EXPECT_TRUE(*served);
}

}  // namespace
