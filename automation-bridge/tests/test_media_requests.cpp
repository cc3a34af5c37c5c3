// Media requests of a fake extension, answered by the bridge through the
// service stand-in: the exact request the service sees, the exact reply line.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/time.h>

#include <regex>
#include <string>

#include "automation-bridge/tests/bridge_fixture.hpp"
#include "tests/standin-service/standin.hpp"

namespace test {
namespace {

// Bearer token given to configure_media; the list test expects the service to see exactly "Bearer
// " followed by it.
constexpr const char* kToken = "media-token-1";
// Media id the service lists and serves; the access case sends it wrapped in braces to show the
// bridge passes it on unnormalised.
constexpr const char* kMediaId = "67e55044-10b1-426f-9247-bb680e5fe0c8";
// Service path for both operations: list queries it directly, access appends the encoded media id
// to it.
const std::string kList = "/api/v1/content-media";

// A missing line fails the expectation but still parses as JSON null, so the caller's comparisons
// fail instead of the test crashing.
Json parse(const std::optional<std::string>& line) {
  EXPECT_TRUE(line);
  return Json::parse(line.value_or("null"));
}

// Copies the members, then overwrites kind and sessionId, so a caller cannot send another
// session's request; dump gives compact text.
std::string media_request(const Json& members) {
  Json request = members;
  request["kind"] = "mediaRequest";
  request["sessionId"] = "s1";
  return request.dump();
}

// BridgeTest plus a service whose received requests the tests inspect. Media access is configured
// per session, before or after pairing.
class MediaRequests : public BridgeTest {
 protected:
  // Runs configure_media to completion and stops the current test on error; the default session
  // matches the one media_request always sends.
  void configure(const std::string& base, const std::string& session = "s1") {
    auto configured = run(runtime, bridge->configure_media(runtime, session, base, kToken));
    ASSERT_TRUE(configured) << configured.error();
  }

  // Sends one request and reads the next reply line.
  Json ask(LineClient& client, const Json& members) {
    // Assumes no earlier reply is still unread on this client, or that one would be returned
    // instead.
    client.send_line(media_request(members));
    return parse(client.read_line());
  }

  // Records each request it receives and answers from set_data, or from answers queued per method
  // and path.
  Standin service;
};

TEST_F(MediaRequests, ListAndItemReachTheServiceAsSentAndComeBackUnchanged) {
  // Two items; only the first matches both the image kind and the search, so the reply's total is
  // 1.
  service.set_data({{"media",
                     {{{"id", kMediaId}, {"kind", "image"}, {"name", "素材 one.png"}, {"size", 10}},
                      {{"id", "0f2e1a4c-6b1d-4a3e-9c55-2b7d8e9f0a11"}, {"kind", "video"}, {"name", "clip"}}}}});
  // Base given with a trailing slash, yet the service sees kList with no doubled slash; the next
  // test gives it without one.
  configure(service.http_url("/api/v1/"));
  // A plain LineClient, not paired_client, so the "paired" line itself can be checked byte for
  // byte.
  auto client = std::make_unique<LineClient>(bridge->port());
  client->send_line(hello_line(prepare("s1"), automation_bridge::extension_origin()));
  // Configured before pairing: the extension learns it from "paired".
  EXPECT_EQ(client->read_line(), "{\"kind\":\"paired\",\"mediaEnabled\":true,\"sessionId\":\"s1\"}\n");

  client->send_line(media_request(
      {{"requestId", "r1"}, {"operation", "list"}, {"search", "素材 O"}, {"mediaKind", "image"}, {"offset", 0}}));
  // The reply's keys come out sorted (data, kind, ok, requestId) and the service's JSON is passed
  // through inside data.
  EXPECT_EQ(
      client->read_line(),
      "{\"data\":{\"items\":[{\"id\":\"67e55044-10b1-426f-9247-bb680e5fe0c8\",\"kind\":\"image\",\"name\":"
      "\"素材 one.png\",\"size\":10}],\"total\":1},\"kind\":\"mediaResponse\",\"ok\":true,\"requestId\":\"r1\"}\n");
  auto seen = service.received(kList);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["method"], "GET");
  // Search text is UTF-8 percent-encoded with the space as '+', and limit=24 is added although the
  // extension never sent one.
  EXPECT_EQ(seen[0]["query"], "search=%E7%B4%A0%E6%9D%90+O&kind=image&offset=0&limit=24");
  EXPECT_EQ(seen[0]["headers"]["authorization"], std::string("Bearer ") + kToken);
  // A GET with no body.
  EXPECT_EQ(seen[0]["bodyLength"], 0);

  // The id goes out as written; the request id comes back as sent, sorted.
  const std::string braced = std::string("{") + kMediaId + "}";
  // requestId may be any JSON value, here an object; it comes back with its keys sorted.
  Json item = ask(*client, {{"requestId", {{"z", 1}, {"a", 2}}}, {"operation", "access"}, {"mediaId", braced}});
  EXPECT_EQ(item["ok"], true);
  EXPECT_EQ(item["requestId"], Json({{"a", 2}, {"z", 1}}));
  EXPECT_EQ(item["data"]["url"], service.http_url(std::string("/storage/media/") + kMediaId));
  auto all_seen = service.received();
  ASSERT_EQ(all_seen.size(), 2u);
  // The braces are percent-encoded as %7B and %7D, not stripped: the id goes out exactly as
  // written.
  EXPECT_EQ(all_seen[1]["path"], kList + "/%7B" + kMediaId + "%7D");
  EXPECT_EQ(all_seen[1]["query"], "");

  // No request id: null. A refused request never reaches the service.
  EXPECT_EQ(ask(*client, {{"operation", "access"}, {"mediaId", "nope"}}),
            Json({{"error", "无效的素材 ID"}, {"kind", "mediaResponse"}, {"ok", false}, {"requestId", nullptr}}));
  // Still two requests: the refused one made no HTTP call.
  EXPECT_EQ(service.received().size(), 2u);
}

TEST_F(MediaRequests, ServiceOutcomesBecomeTheirTexts) {
  configure(service.http_url("/api/v1"));
  auto client = paired_client("s1");
  const Json list = {{"operation", "list"}, {"requestId", 1}};
  // 799,998 letters plus two quotes make an 800,000-byte JSON string, which is accepted; one more
  // space pushes the body over and it is refused.
  const std::string just_fits = "\"" + std::string(799'998, 'a') + "\"";
  struct Case {
    Json answer;
    std::optional<Json> data;  // the reply's "data", or none for a failure
    std::string error;
  };
  // A 401 gets its own text; a 302 is not followed and, like a 503 with a large body, reports only
  // its status. A 204 or a non-JSON body is invalid. The size limit also holds for chunked bodies,
  // a body cut short is a read failure, and a dropped connection is a connection failure.
  const Case cases[] = {
      {{{"status", 401}, {"json", {{"message", "expired"}}}},
       std::nullopt,
       "平台登录已过期，请回到 Ostrelin 登录并重新打开浏览器"},
      {{{"status", 302}, {"headers", {{"location", "/elsewhere"}}}}, std::nullopt, "无法访问当前团队素材（302）"},
      {{{"status", 503}, {"bodyBytes", 900'000}}, std::nullopt, "无法访问当前团队素材（503）"},
      {{{"status", 204}}, std::nullopt, "素材响应无效"},
      {{{"body", "<html>"}}, std::nullopt, "素材响应无效"},
      {{{"body", just_fits}}, Json(just_fits.substr(1, 799'998)), ""},
      {{{"body", just_fits + " "}}, std::nullopt, "素材响应过大"},
      {{{"body", just_fits + " "}, {"chunked", true}}, std::nullopt, "素材响应过大"},
      {{{"body", "[1,2,3]"}, {"declaredLength", 100}, {"dropAfterBytes", 7}}, std::nullopt, "素材响应读取失败"},
      {{{"drop", true}}, std::nullopt, "素材服务连接失败，请重试"},
  };
  for (const auto& c : cases) {
    // One queued answer per case; the ask below uses it up, so cases cannot leak into each other.
    service.queue("GET", kList, c.answer);
    Json reply = ask(*client, list);
    if (c.data) {
      EXPECT_EQ(reply["ok"], true) << c.answer.dump().substr(0, 200);
      EXPECT_EQ(reply["data"], *c.data);
    } else {
      // Failures echo the numeric requestId 1 as sent.
      EXPECT_EQ(reply, Json({{"error", c.error}, {"kind", "mediaResponse"}, {"ok", false}, {"requestId", 1}}))
          << c.answer.dump().substr(0, 200);
    }
  }
}

TEST_F(MediaRequests, AccessFollowsConfigurationAndEndsWithTheConnection) {
  const Json list = {{"operation", "list"}, {"requestId", "r"}};
  // Reply for a session with no media configuration.
  const Json not_configured = {{"error", "请从已登录的 Ostrelin 客户端重新打开浏览器"},
                               {"kind", "mediaResponse"},
                               {"ok", false},
                               {"requestId", "r"}};
  auto client = paired_client("s1");
  EXPECT_EQ(ask(*client, list), not_configured);
  // Configured after pairing: used by the next request all the same.
  configure(service.http_url("/api/v1"));
  // Configured after pairing, the same connection's next request reaches the service.
  EXPECT_EQ(ask(*client, list)["ok"], true);
  // clear_media removes the session's access, so the same request is refused again.
  run(runtime, bridge->clear_media("s1"));
  EXPECT_EQ(ask(*client, list), not_configured);

  // The end of the paired connection drops the session's access.
  configure(service.http_url("/api/v1"));
  client.reset();
  // Polled, since the bridge sees the closed connection some time after reset.
  ASSERT_TRUE(eventually([&] {
    // Pairing anew tells whether the access is still there.
    LineClient probe(bridge->port());
    // A fresh nonce from prepare; the "paired" line's mediaEnabled tells whether session s1 still
    // has media access.
    probe.send_line(hello_line(prepare("s1"), automation_bridge::extension_origin()));
    auto paired = probe.read_line();
    return paired && paired->find("\"mediaEnabled\":false") != std::string::npos;
  }));
}

// A loopback HTTP server that holds every request until the test answers it,
// echoing the request's "offset" as {"offset": N}.
class HeldServer {
 public:
  // Binds loopback with port 0 so the system picks a free port, read back by getsockname. The
  // backlog of 64 holds all 32 bridge connections while none are accepted.
  HeldServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 64) != 0)
      throw std::runtime_error("held server cannot listen");
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  // Closes only the listening socket; callers of take_request own and close each accepted
  // connection.
  ~HeldServer() { ::close(fd_); }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/v1"; }

  // Accepts the next held request; gives its connection and request head.
  int take_request(std::string& head) {
    // Blocks until the bridge's next HTTP connection is waiting.
    int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) throw std::runtime_error("held server cannot accept");
    // A five-second receive limit, so a stalled request throws instead of hanging the test.
    timeval limit{5, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char buffer[4096];
    // Reads until the blank line ending the header; a GET has no body, so head holds the whole
    // request.
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
      if (n <= 0) throw std::runtime_error("held request incomplete");
      head.append(buffer, static_cast<std::size_t>(n));
    }
    return connection;
  }

  // Accepts the next held request and answers it.
  void answer_one() {
    std::string head;
    int connection = take_request(head);
    std::smatch offset;
    // The offset comes from the query string; the bridge always sends one, so a missing one fails
    // the test.
    ASSERT_TRUE(std::regex_search(head, offset, std::regex("offset=(\\d+)")));
    // Echoing the offset lets the test match each reply to its request, since the accept order is
    // not known.
    const std::string body = "{\"offset\":" + offset[1].str() + "}";
    const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    // MSG_NOSIGNAL turns a connection the bridge already closed into a failed send, not a SIGPIPE.
    ASSERT_EQ(::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL), static_cast<ssize_t>(answer.size()));
    ::close(connection);
  }

 private:
  // Listening socket; -1 until the constructor opens it.
  int fd_ = -1;
  // Port the system assigned, used by base.
  std::uint16_t port_ = 0;
};

// Thirty-two requests wait in the server's backlog, so the 33rd (requestId 32) is refused at once
// with the busy text as the only reply so far.
TEST_F(MediaRequests, ThirtyThreeRequestsInProgressGetTheBusyAnswerUntilOneIsCollected) {
  HeldServer held;
  configure(held.base());
  auto client = paired_client("s1");
  for (int n = 0; n < 32; ++n)
    client->send_line(media_request({{"requestId", n}, {"operation", "list"}, {"offset", n}}));
  EXPECT_EQ(ask(*client, {{"requestId", 32}, {"operation", "list"}, {"offset", 32}}),
            Json({{"error", "素材请求繁忙，请重试"}, {"kind", "mediaResponse"}, {"ok", false}, {"requestId", 32}}));

  // Accepts whichever held request comes first, which may be any of the 32.
  held.answer_one();
  Json first = parse(client->read_line());
  EXPECT_EQ(first["ok"], true);
  EXPECT_EQ(first["data"]["offset"], first["requestId"]);

  // One answer went out, so the next request is admitted and answered.
  client->send_line(media_request({{"requestId", 33}, {"operation", "list"}, {"offset", 33}}));
  bool answered = false;
  // At most 32 answers are needed: the 31 left plus request 33, in no known order.
  for (int n = 0; n < 32 && !answered; ++n) {
    held.answer_one();
    Json reply = parse(client->read_line());
    EXPECT_EQ(reply["ok"], true) << reply.dump();
    answered = reply["requestId"] == 33;
  }
  EXPECT_TRUE(answered);
}

TEST_F(MediaRequests, EndOfTheConnectionCancelsItsMediaRequests) {
  HeldServer held;
  configure(held.base());
  auto client = paired_client("s1");
  client->send_line(media_request({{"requestId", 1}, {"operation", "list"}}));
  std::string head;
  // Waits until the bridge's request has reached the server, so it is truly in progress when the
  // client goes.
  const int request = held.take_request(head);
  client.reset();
  // The bridge gives the request up (well before its 20 seconds): the
  // service side sees the connection close.
  char byte;
  // Zero means the bridge closed the connection; a kept request would hit the five-second receive
  // limit and return -1.
  EXPECT_EQ(::recv(request, &byte, 1, 0), 0);
  ::close(request);
}

}  // namespace
}  // namespace test
