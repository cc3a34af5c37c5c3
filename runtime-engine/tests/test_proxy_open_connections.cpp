// At its ceiling a gateway gives a tunnel's place to a newcomer only while
// the tunnel's browser has sent nothing into it, judged on real loopback
// sockets at each moment of the browser's first bytes: on their way, read by
// the relay before its handler has looked at them, and looked at.
#include <gtest/gtest.h>
#include <poll.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/ip/tcp.hpp>

#include "runtime-engine/proxy/open_connections.hpp"

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using runtime_engine::proxy::Admission;
using runtime_engine::proxy::Connection;
using runtime_engine::proxy::OpenConnections;

constexpr std::string_view kFirstBytes = "\x16\x03\x01\x00\x05hello";

// A browser's connection to the gateway: the browser's end and the
// gateway's, as the gateway's connection.
struct Accepted {
  tcp::socket browser;
  std::shared_ptr<Connection> connection;
};

class GatewayPlaces : public ::testing::Test {
 protected:
  Accepted connect() {
    tcp::socket browser(io_);
    browser.connect(acceptor_.local_endpoint());
    return {std::move(browser), std::make_shared<Connection>(acceptor_.accept())};
  }

  // Waits until bytes have arrived on the gateway's end.
  static void wait_readable(Connection& connection) {
    pollfd watch{connection.browser.socket().native_handle(), POLLIN, 0};
    ASSERT_EQ(::poll(&watch, 1, 10'000), 1);
  }

  // Reads what waits on the gateway's end, as a relay's read does.
  static std::string read_waiting(Connection& connection) {
    std::array<char, 64> buffer{};
    const auto n = connection.browser.socket().read_some(asio::buffer(buffer));
    return std::string(buffer.data(), n);
  }

  asio::io_context io_;
  tcp::acceptor acceptor_{io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
};

TEST_F(GatewayPlaces, AnOpenTunnelGivesWayOnlyUntilItsBrowserHasSentAByte) {
  // How far the browser's first bytes have come when the newcomer arrives.
  enum class Sent { nothing, before_told_open, arrived, read_not_yet_seen, seen };
  struct Case {
    const char* name;
    Sent sent;
    bool gives_way;
  };
  const Case cases[] = {
      {"nothing sent", Sent::nothing, true},
      {"sent before it was told the tunnel is open, read after", Sent::before_told_open, false},
      {"arrived, unread", Sent::arrived, false},
      {"read by the relay, its handler not run yet", Sent::read_not_yet_seen, false},
      {"looked at by the relay", Sent::seen, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenConnections places(1);
    auto tunnel = connect();
    ASSERT_EQ(places.admit(tunnel.connection), Admission::served);
    if (c.sent == Sent::before_told_open) {
      asio::write(tunnel.browser, asio::buffer(kFirstBytes));
      wait_readable(*tunnel.connection);
    }
    tunnel.connection->tunnel_opened();
    if (c.sent == Sent::before_told_open) {
      EXPECT_EQ(read_waiting(*tunnel.connection), kFirstBytes);
    } else if (c.sent != Sent::nothing) {
      asio::write(tunnel.browser, asio::buffer(kFirstBytes));
      wait_readable(*tunnel.connection);
      if (c.sent != Sent::arrived) {
        EXPECT_EQ(read_waiting(*tunnel.connection), kFirstBytes);
      }
      if (c.sent == Sent::seen) {
        tunnel.connection->traffic.from_browser(kFirstBytes, kFirstBytes.size());
      }
    }
    auto newcomer = connect();
    EXPECT_EQ(places.admit(newcomer.connection), c.gives_way ? Admission::served : Admission::refused);
    EXPECT_EQ(tunnel.connection->closed, c.gives_way);
  }
}

}  // namespace
