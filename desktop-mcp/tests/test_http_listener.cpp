// The gateway's HTTP server on its own: requests judged on their head before
// the body is read, and the limit of connections served at once.
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>

#include <gtest/gtest.h>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "common/async/listener.hpp"
#include "common/async/runtime.hpp"
#include "desktop-mcp/http/http_listener.hpp"
#include "tests/support/wait_until.hpp"

namespace desktop_mcp {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

class Listener : public ::testing::Test {
 protected:
  // Serves "/quick" at once and "/slow" once `release_` is set; refuses on
  // the head every request without an "authorization" header.
  void serve(std::size_t max_connections, std::chrono::milliseconds body_time = 10s,
             std::chrono::milliseconds first_request_grace = 3s, std::size_t max_placeless_waiting = 4'096) {
    auto acceptor =
        common::net::listen(runtime_.io().get_executor(), tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    ASSERT_TRUE(acceptor);
    port_ = acceptor->local_endpoint().port();
    HttpService service;
    service.admit = [this](const HttpRequest& head) -> std::optional<HttpResponse> {
      ++heads_;
      if (!head.header("authorization")) return HttpResponse{401, {}, "refused on the head"};
      return std::nullopt;
    };
    service.handle = [this](HttpRequest request) -> asio::awaitable<HttpResponse> {
      if (request.target == "/slow") ++slow_started_;
      if (request.target == "/throw") throw std::runtime_error("thrown by the handler");
      asio::steady_timer tick(co_await asio::this_coro::executor);
      while (request.target == "/slow" && !release_) {
        tick.expires_after(10ms);
        co_await tick.async_wait(asio::use_awaitable);
      }
      co_return HttpResponse{200, {}, "done " + request.target};
    };
    serve_http(std::move(*acceptor), std::move(service),
               HttpLimits{.body_limit = 1 << 20,
                          .body_time = body_time,
                          .max_connections = max_connections,
                          .first_request_grace = first_request_grace,
                          .max_placeless_waiting = max_placeless_waiting});
  }

  tcp::socket connect() {
    tcp::socket socket(client_io_);
    socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port_));
    return socket;
  }

  static void send(tcp::socket& socket, const std::string& target, const std::string& extra = "authorization: x\r\n") {
    asio::write(socket, asio::buffer("GET " + target + " HTTP/1.1\r\nhost: h\r\n" + extra + "\r\n"));
  }

  // Reads one answer (head and a body of the declared length), or what
  // comes until the peer closes; gives up after 20 s.
  static std::string answer(tcp::socket& socket) {
    timeval limit{20, 0};
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string text;
    char buffer[4096];
    for (;;) {
      boost::system::error_code error;
      const std::size_t n = socket.read_some(asio::buffer(buffer), error);
      text.append(buffer, n);
      if (error) return text;
      const auto head_end = text.find("\r\n\r\n");
      const auto length_at = text.find("Content-Length: ");
      if (head_end != std::string::npos && length_at != std::string::npos &&
          text.size() >= head_end + 4 + std::stoul(text.substr(length_at + 16))) {
        return text;
      }
    }
  }

  // A new connection sending "/slow", once it holds the place of one of the
  // `idle` ones, which is then closed and taken off the list. The server
  // marks a connection idle only after its answer is out, so neither the order
  // of the idle ones is known nor that any is idle yet: an attempt that came
  // too early is refused, and made again.
  tcp::socket take_place_of_one(std::vector<tcp::socket*>& idle) {
    for (;;) {
      auto busy = connect();
      send(busy, "/slow");
      std::vector<pollfd> watched{{busy.native_handle(), POLLIN, 0}};
      for (auto* socket : idle) watched.push_back({socket->native_handle(), POLLIN, 0});
      if (::poll(watched.data(), watched.size(), 20'000) <= 0) {
        ADD_FAILURE() << "no idle connection was closed for the new one";
        return busy;
      }
      for (std::size_t at = 1; at < watched.size(); ++at) {
        if (watched[at].revents == 0) continue;
        EXPECT_EQ(answer(*idle[at - 1]), "");  // closed to make room
        idle.erase(idle.begin() + static_cast<std::ptrdiff_t>(at - 1));
        return busy;
      }
      const std::string refusal = answer(busy);
      EXPECT_TRUE(refusal.starts_with("HTTP/1.1 503")) << refusal;
    }
  }

  void expect_trickler_gives_up_its_place(const std::string& begun);

  // Waits (up to 20 s) until `count` "/slow" requests are being answered.
  void wait_for_slow(int count) {
    ::test_support::wait_until([&] { return slow_started_ >= count; }, 20s, 5ms);
    ASSERT_EQ(slow_started_, count);
  }

  common::Runtime runtime_{2, 1};
  asio::io_context client_io_;
  std::uint16_t port_ = 0;
  std::atomic<bool> release_ = false;
  std::atomic<int> slow_started_ = 0;
  std::atomic<int> heads_ = 0;  // request heads read
};

TEST_F(Listener, RequestIsRefusedOnItsHeadWithoutWaitingForTheBody) {
  serve(8);
  auto client = connect();
  // Announces half a megabyte and sends none of it.
  send(client, "/quick", "content-length: 500000\r\n");
  const std::string refused = answer(client);
  EXPECT_TRUE(refused.starts_with("HTTP/1.1 401")) << refused;
  EXPECT_NE(refused.find("refused on the head"), std::string::npos) << refused;
}

// A handler that throws leaves its client an answer, and the connection
// serves the next request.
TEST_F(Listener, FailedHandlingIsAnsweredAndTheConnectionKept) {
  serve(8);
  auto client = connect();
  send(client, "/throw");
  const std::string failed = answer(client);
  EXPECT_TRUE(failed.starts_with("HTTP/1.1 500")) << failed;
  EXPECT_TRUE(failed.ends_with("internal error")) << failed;
  send(client, "/quick");
  EXPECT_NE(answer(client).find("done /quick"), std::string::npos);
}

// With every place taken, a new connection replaces one that only waits for
// a request; once all places hold requests, it is refused.
TEST_F(Listener, IdleConnectionsMakeRoomAndBusyOnesRefuse) {
  serve(2);
  auto first_idle = connect();
  send(first_idle, "/quick");
  EXPECT_NE(answer(first_idle).find("done /quick"), std::string::npos);
  auto second_idle = connect();
  send(second_idle, "/quick");
  EXPECT_NE(answer(second_idle).find("done /quick"), std::string::npos);

  // Until its request begins, a new connection is idle too, and may be the
  // older idle one when the next arrives; each waits to be answered first.
  std::vector<tcp::socket*> idle{&first_idle, &second_idle};
  auto first_busy = take_place_of_one(idle);
  wait_for_slow(1);
  auto second_busy = take_place_of_one(idle);
  EXPECT_TRUE(idle.empty());
  wait_for_slow(2);

  auto refused = connect();
  send(refused, "/quick");
  const std::string text = answer(refused);
  EXPECT_TRUE(text.starts_with("HTTP/1.1 503")) << text;
  EXPECT_TRUE(text.ends_with("too many connections")) << text;

  release_ = true;
  EXPECT_NE(answer(first_busy).find("done /slow"), std::string::npos);
  EXPECT_NE(answer(second_busy).find("done /slow"), std::string::npos);
}

// Connections whose requests were refused (on their head, for a body over
// the limit, or as unreadable) keep no place while they drain: with every
// place held by them, a request is still served.
TEST_F(Listener, RefusedConnectionsMakeRoomForNewOnes) {
  serve(3);
  const std::vector<std::pair<std::string, std::string>> refusals{
      {"GET /quick HTTP/1.1\r\nhost: h\r\n\r\n", "HTTP/1.1 401"},
      {"POST /quick HTTP/1.1\r\nhost: h\r\nauthorization: x\r\ncontent-length: 2000000\r\n\r\n", "HTTP/1.1 413"},
      {"GET /quick HTTP/1.1\r\nno colon here\r\n\r\n", "HTTP/1.1 400"},
  };
  std::vector<tcp::socket> held;
  for (int round = 0; round < 2; ++round) {  // twice the places
    for (const auto& [request, status] : refusals) {
      held.push_back(connect());
      asio::write(held.back(), asio::buffer(request));
      std::string head(12, '\0');
      asio::read(held.back(), asio::buffer(head));
      EXPECT_EQ(head, status) << request;
    }
  }
  auto agent = connect();
  send(agent, "/quick");
  EXPECT_NE(answer(agent).find("done /quick"), std::string::npos);
}

// A client that begins a request and trickles it holds its place only for
// the request's own short time, not for the idle limit of a connection: an
// agent's request is answered once that time has passed, and the trickling
// one is not run (closed, or refused if its place went before its bytes were
// read).
void Listener::expect_trickler_gives_up_its_place(const std::string& begun) {
  serve(1, 200ms);
  auto trickling = connect();
  asio::write(trickling, asio::buffer(begun));
  EXPECT_TRUE(::test_support::wait_until(
      [&] {
        auto agent = connect();
        send(agent, "/quick");
        return answer(agent).find("done /quick") != std::string::npos;
      },
      20s, 50ms));
  const std::string left = answer(trickling);
  EXPECT_TRUE(left.empty() || left.starts_with("HTTP/1.1 503")) << left;
}

TEST_F(Listener, ATricklingBodyGivesUpItsPlace) {
  expect_trickler_gives_up_its_place(
      "POST /quick HTTP/1.1\r\nhost: h\r\nauthorization: x\r\ncontent-length: 1000\r\n\r\nx");
}

TEST_F(Listener, ATricklingHeadGivesUpItsPlace) { expect_trickler_gives_up_its_place("GET /qu"); }

// A new connection whose place goes to a newer one before it has sent a
// byte may be one whose client is writing its first request just then: that
// request, when it comes, is refused with an answer, not met by a close.
TEST_F(Listener, ANewConnectionThatLostItsPlaceIsAnsweredWhenItsRequestComes) {
  serve(1, 10s, 60s);
  auto first = connect();
  // The newer one takes the first one's place once the server has the first
  // one waiting for its request; one that came before is refused itself.
  EXPECT_TRUE(::test_support::wait_until(
      [&] {
        auto newer = connect();
        send(newer, "/quick");
        const std::string text = answer(newer);
        EXPECT_TRUE(text.starts_with("HTTP/1.1 200") || text.starts_with("HTTP/1.1 503")) << text;
        return text.find("done /quick") != std::string::npos;
      },
      20s, 10ms));
  send(first, "/quick");
  const std::string refused = answer(first);
  EXPECT_TRUE(refused.starts_with("HTTP/1.1 503")) << refused;
  EXPECT_TRUE(refused.ends_with("too many connections")) << refused;
}

// An agent's kept-alive connection is the last idle one to make room:
// new sockets that send nothing take each other's places first.
TEST_F(Listener, AKeptConnectionOutlastsAFloodOfNewSockets) {
  serve(2, 10s, 100ms);
  auto agent = connect();
  send(agent, "/quick");
  EXPECT_NE(answer(agent).find("done /quick"), std::string::npos);
  std::vector<tcp::socket> flood;
  for (int i = 0; i < 4; ++i) flood.push_back(connect());
  // Each newcomer took the place of the one before it, which is closed once
  // it has stayed silent for its grace: only the last stays.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(answer(flood[i]), "") << i;
  send(agent, "/quick");
  EXPECT_NE(answer(agent).find("done /quick"), std::string::npos);
}

// Connections without a place are held only up to a number, from when they
// are taken until they are closed: a flood of them beyond it, silent or each
// with a byte of a request, does not hold a descriptor each for the whole
// grace or head time. Those still held are answered when their request comes.
TEST_F(Listener, OnlySoManyConnectionsWithoutAPlaceAreHeld) {
  for (const std::string first : {"", "G"}) {
    SCOPED_TRACE(first.empty() ? "silent" : "a byte of a request sent");
    serve(1, 60s, 60s, 2);
    release_ = false;
    const int slow_before = slow_started_;
    auto busy = connect();
    send(busy, "/slow");
    ASSERT_TRUE(::test_support::wait_until([&] { return slow_started_ > slow_before; }, 10s));
    std::vector<tcp::socket> placeless;
    for (int i = 0; i < 4; ++i) {
      placeless.push_back(connect());
      if (!first.empty()) asio::write(placeless.back(), asio::buffer(first));
    }
    // Two are sent away long before the grace or the head time ends; which
    // two depends on the order their connections were taken in.
    std::vector<pollfd> watched;
    for (auto& socket : placeless) watched.push_back({socket.native_handle(), POLLIN, 0});
    std::size_t closed = 0;
    ASSERT_TRUE(::test_support::wait_until(
        [&] {
          closed = 0;
          ::poll(watched.data(), watched.size(), 0);
          for (const auto& fd : watched) closed += (fd.revents & (POLLIN | POLLHUP)) != 0 ? 1 : 0;
          return closed >= 2;
        },
        20s));
    EXPECT_EQ(closed, 2u);
    for (std::size_t at = 0; at < placeless.size(); ++at) {
      if (watched[at].revents != 0) {
        EXPECT_EQ(answer(placeless[at]), "") << at;
        continue;
      }
      asio::write(placeless[at],
                  asio::buffer(std::string("GET /quick HTTP/1.1\r\nhost: h\r\n\r\n").substr(first.size())));
      const std::string refused = answer(placeless[at]);
      EXPECT_TRUE(refused.starts_with("HTTP/1.1 503")) << refused;
    }
    release_ = true;
    EXPECT_NE(answer(busy).find("done /slow"), std::string::npos);
  }
}

// Behind connections that each sent a byte of a request and stopped, whole
// requests that come at once are each refused with an answer: a connection
// just taken whose request has arrived but is not read yet is no silent one,
// so a staller is sent away for it, not the request that came before it.
TEST_F(Listener, WholeRequestsAreRefusedNotClosedBehindStallers) {
  constexpr std::size_t kStallers = 4;
  serve(1, 60s, 60s, kStallers);
  auto busy = connect();
  send(busy, "/slow");
  ASSERT_TRUE(::test_support::wait_until([&] { return slow_started_ > 0; }, 10s));
  std::vector<tcp::socket> stallers;
  for (std::size_t i = 0; i < kStallers; ++i) {
    stallers.push_back(connect());
    asio::write(stallers.back(), asio::buffer(std::string("G")));
  }
  std::vector<tcp::socket> whole;
  for (std::size_t i = 0; i < kStallers; ++i) {
    whole.push_back(connect());
    send(whole.back(), "/quick");
  }
  for (std::size_t at = 0; at < whole.size(); ++at) {
    const std::string refused = answer(whole[at]);
    EXPECT_TRUE(refused.starts_with("HTTP/1.1 503")) << at << ": " << refused;
  }
  release_ = true;
  EXPECT_NE(answer(busy).find("done /slow"), std::string::npos);
}

}  // namespace
}  // namespace desktop_mcp
