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
#include "tests/support/descriptor_limit.hpp"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// The user's own connection is served when accepting it took the last
// descriptor the process may open: telling whose it is must not need one.
TEST(OwnUserAccept, ServesTheUsersConnectionThatTookTheLastDescriptor) {
  asio::io_context io;
  auto acceptor = common::net::listen(io.get_executor(), tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  ASSERT_TRUE(acceptor);
  common::net::OwnUserAccept accepting(*acceptor);
  tcp::socket client(io);
  client.connect(acceptor->local_endpoint());

  std::optional<bool> served;
  {
    test::DescriptorLimit limit(test::DescriptorLimit::one_left());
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
