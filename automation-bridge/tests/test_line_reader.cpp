// Lines read from a TCP stream that the peer ends: every line, the last one
// with or without its newline, and then the end, without waiting for more.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include "automation-bridge/lib/line_reader.hpp"

namespace automation_bridge {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::string_literals;

TEST(LineReader, ReadsEveryLineThenTheEnd) {
  struct Case {
    std::string sent;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases{
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},  // the last line without its newline
      {"}\n\n\0"s, {"}", "", "\0"s}},
      {"", {}},
  };
  for (const auto& c : cases) {
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    tcp::socket peer(io);
    peer.connect(acceptor.local_endpoint());
    tcp::socket ours = acceptor.accept();
    asio::write(peer, asio::buffer(c.sent));
    peer.shutdown(tcp::socket::shutdown_send);

    std::vector<std::string> lines;
    bool ended = false;
    LineReader reader(ours);
    auto read_all = [&]() -> asio::awaitable<void> {
      for (;;) {
        auto line = co_await reader.next();
        if (!line || !*line) break;
        lines.push_back(**line);
      }
      ended = true;
    };
    asio::co_spawn(io, read_all(), asio::detached);
    io.run_for(std::chrono::seconds(10));
    EXPECT_TRUE(ended) << "no end after: " << c.sent;
    EXPECT_EQ(lines, c.lines) << c.sent;
  }
}

}  // namespace
}  // namespace automation_bridge
