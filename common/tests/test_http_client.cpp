// The HTTP client against the service stand-in (a real Node HTTPS server).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>

#include <gtest/gtest.h>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>

#include "common/http/http_address.hpp"
#include "common/http/http_client.hpp"
#include "common/http/http_roots.hpp"
#include "common/http/http_status.hpp"
#include "common/io/files.hpp"
#include "tests/standin-service/standin.hpp"
#include "tests/support/test_folder.hpp"

namespace {

using namespace std::chrono_literals;
using common::http::Client;
using common::http::ErrorKind;
using common::http::Request;
using common::http::Settings;
using nlohmann::json;

class HttpClient : public ::testing::Test {
 protected:
  // Adds the certificates from the service's CA file as extra roots, so clients built from these
  // settings trust the test server.
  Settings trusting_standin() {
    Settings settings;
    settings.extra_roots_pem = *common::http::certificates_from_pem(*common::files::read_file(service.ca_file()));
    return settings;
  }

  template <class T>
  T run(common::asio::awaitable<T> task) {
    // co_spawn with use_future lets the test thread block on one awaitable running on the
    // runtime's io context.
    return common::asio::co_spawn(runtime.io(), std::move(task), common::asio::use_future).get();
  }

  common::Runtime runtime{2, 4};
  test::Standin service;
};

TEST(HttpAddress, PlainHttpOnlyToLoopbackWhereRefused) {
  struct Case {
    const char* url;
    bool allowed;
  };
  // With loopback_only, plain http passes only for loopback hosts: any 127.x address in any
  // notation, localhost in any case, and [::1]. https passes for any host. Names that merely start
  // with a loopback form, and the IPv4-mapped address, are refused.
  const Case cases[] = {
      {"http://127.0.0.1:8080/api/v1", true},
      {"http://127.9.8.7/", true},
      {"http://0x7f.1/", true},  // the parser reads this as 127.0.0.1
      {"http://localhost:3000/", true},
      {"http://LOCALHOST/", true},
      {"http://[::1]:8080/", true},
      {"https://example.com/", true},
      {"http://example.com/api/v1", false},
      {"http://10.0.0.1/", false},
      {"http://128.0.0.1/", false},
      {"http://127.0.0.1.example.com/", false},
      {"http://localhost.example.com/", false},
      {"http://[::ffff:127.0.0.1]/", false},
  };
  for (const auto& c : cases) {
    auto checked = common::http::checked_address(c.url, common::http::PlainHttp::loopback_only);
    EXPECT_EQ(checked.has_value(), c.allowed) << c.url;
    if (!c.allowed) {
      EXPECT_EQ(checked.error(), ErrorKind::insecure_address) << c.url;
    }
    // The same URLs all pass when plain HTTP is allowed, so the refusals above come from the
    // loopback rule alone.
    EXPECT_TRUE(common::http::checked_address(c.url, common::http::PlainHttp::allowed)) << c.url;
  }
  // Other schemes, a relative reference and an https URL without a host are invalid whatever the
  // plain-HTTP setting.
  for (const char* url : {"ftp://example.com/", "file:///etc/passwd", "/relative", "mailto:a@b.c", "https://"}) {
    auto checked = common::http::checked_address(url, common::http::PlainHttp::allowed);
    ASSERT_FALSE(checked) << url;
    EXPECT_EQ(checked.error(), ErrorKind::invalid_address) << url;
  }
}

TEST(HttpStatus, CodeAndStandardPhrase) {
  EXPECT_EQ(common::http::status_line(404), "404 Not Found");
  EXPECT_EQ(common::http::status_line(302), "302 Found");
  EXPECT_EQ(common::http::status_line(413), "413 Payload Too Large");
  // A code with no standard phrase still yields its number, followed by a fixed placeholder.
  EXPECT_EQ(common::http::status_line(599), "599 <unknown status code>");
}

TEST(HttpRoots, BuiltInSetHoldsThePublicRoots) {
  auto roots = common::http::certificates_from_pem(common::http::builtin_roots_pem());
  ASSERT_TRUE(roots);
  std::size_t count = 0;
  // Counts PEM blocks by their begin markers. Moving at one past each match keeps the same marker
  // from being found twice.
  for (std::size_t at = 0; (at = roots->find("-----BEGIN CERTIFICATE-----", at)) != std::string::npos; ++at) ++count;
  EXPECT_GT(count, 100u);
}

TEST_F(HttpClient, TrustsTheExtraRootAndNothingFromTheSystem) {
  // Two identical answers are queued, one for each client's request.
  service.queue("GET", "/hello", json::array({{{"body", "hi"}}, {{"body", "hi"}}}));
  Client trusting(runtime, trusting_standin());
  auto answer = run(trusting.send(Request::get(service.https_url("/hello"))));
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, "hi");

  Client plain(runtime, Settings{});
  // A client without the extra root must reject the certificate, which shows that the system roots
  // are not used. The error text must not contain the host address.
  auto refused = plain.perform_blocking(Request::get(service.https_url("/hello")));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::certificate_rejected);
  EXPECT_EQ(refused.error().text().find("127.0.0.1"), std::string::npos);
}

// A server certificate given for one host is trusted as it is, for that host
// name alone: the stand-in's own certificate (valid for 127.0.0.1 and
// localhost) passes only where the request names the given host.
TEST_F(HttpClient, HostCertificateIsTrustedForItsHostAlone) {
  // server.pem, next to the CA file, is the server's own certificate, trusted directly rather than
  // through a root.
  const std::string server_pem = *common::files::read_file(service.ca_file().parent_path() / "server.pem");
  const std::string port = std::to_string(service.https_port());
  struct Case {
    const char* trusted_host;
    std::string url;
    bool accepted;
  };
  const Case cases[] = {
      {"127.0.0.1", "https://127.0.0.1:" + port + "/hello", true},
      {"localhost", "https://localhost:" + port + "/hello", true},
      {"localhost", "https://127.0.0.1:" + port + "/hello", false},
      {"127.0.0.1", "https://localhost:" + port + "/hello", false},
  };
  for (const auto& c : cases) {
    service.queue("GET", "/hello", json::array({{{"body", "hi"}}}));
    Settings settings;
    settings.host_certificate = common::http::HostCertificate{c.trusted_host, server_pem};
    Client client(runtime, settings);
    auto answer = client.perform_blocking(Request::get(c.url));
    if (c.accepted) {
      ASSERT_TRUE(answer) << c.url << ": " << answer.error().text();
      EXPECT_EQ(answer->body, "hi");
    } else {
      ASSERT_FALSE(answer) << c.url;
      EXPECT_EQ(answer.error().kind, ErrorKind::certificate_rejected) << c.url;
      // A rejected handshake leaves the queued answer unused, so the service is reset before the
      // next case queues its own.
      service.reset();
    }
  }
}

TEST_F(HttpClient, RedirectIsHandedBackUnlessFollowingIsAllowed) {
  json redirect = {{"status", 302}, {"headers", {{"location", "/target"}}}, {"body", "moved"}};
  // The redirect is queued twice because both the default client and the following client request
  // /start.
  service.queue("GET", "/start", json::array({redirect, redirect}));
  service.queue("GET", "/target", {{"body", "arrived"}});

  Client client(runtime, trusting_standin());
  auto answer = client.perform_blocking(Request::get(service.https_url("/start")));
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(answer->status, 302);
  EXPECT_EQ(answer->header("Location"), "/target");
  EXPECT_EQ(answer->body, "moved");
  // Nothing reached /target, so with the default settings a 302 is handed back as it is.
  EXPECT_TRUE(service.received("/target").empty());

  Settings following = trusting_standin();
  following.max_redirects = 10;
  auto followed = Client(runtime, following).perform_blocking(Request::get(service.https_url("/start")));
  ASSERT_TRUE(followed) << followed.error().text();
  EXPECT_EQ(followed->status, 200);
  EXPECT_EQ(followed->body, "arrived");
}

TEST_F(HttpClient, BodyOverTheCapIsCutOffWhileReceiving) {
  constexpr std::uint64_t cap = 256 * 1024;
  constexpr std::uint64_t sent = 64ull * 1024 * 1024;
  struct Case {
    const char* path;
    json answer;
  };
  // 64 MiB is offered against a 256 KiB cap. With Content-Length, the client can refuse from the
  // head alone. With chunked encoding, it must count bytes as they arrive. In both cases the head
  // has already come, as answer_started records.
  const Case cases[] = {
      {"/declared", {{"bodyBytes", sent}}},                    // Content-Length says too much
      {"/chunked", {{"bodyBytes", sent}, {"chunked", true}}},  // no length: counted while arriving
  };
  Client client(runtime, trusting_standin());
  for (const auto& c : cases) {
    service.queue("GET", c.path, c.answer);
    Request request = Request::get(service.https_url(c.path));
    request.max_body_bytes = cap;
    auto answer = client.perform_blocking(request);
    ASSERT_FALSE(answer) << c.path;
    EXPECT_EQ(answer.error().kind, ErrorKind::body_too_large) << c.path;
    EXPECT_TRUE(answer.error().answer_started) << c.path;
    // The service's record is polled until it leaves the sending state. It must then show aborted
    // with fewer bytes sent than offered, which proves the client stopped the transfer early
    // rather than reading everything.
    auto seen = service.wait_received(c.path, [](const json& requests) {
      return requests.size() == 1 && requests[0]["answer"]["state"] != "sending";
    });
    EXPECT_EQ(seen[0]["answer"]["state"], "aborted") << c.path;
    EXPECT_LT(seen[0]["answer"]["bytesSent"].get<std::uint64_t>(), sent) << c.path;
  }

  // A body of exactly the cap must be accepted, so the limit is inclusive.
  service.queue("GET", "/exact", {{"bodyBytes", cap}, {"chunked", true}});
  Request exact = Request::get(service.https_url("/exact"));
  exact.max_body_bytes = cap;
  auto answer = client.perform_blocking(exact);
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(answer->body.size(), cap);
}

TEST_F(HttpClient, SuccessBodyStreamsIntoTheSinkWithProgress) {
  constexpr std::uint64_t size = 3 * 1024 * 1024 + 17;
  // With a sink set, the 3 MiB + 17 byte body goes to the sink and answer->body stays empty, and
  // the last progress report must equal the full size.
  service.queue("GET", "/file", {{"bodyBytes", size}});
  service.queue("GET", "/missing", {{"status", 404}, {"json", {{"message", "gone"}}}});
  Client client(runtime, trusting_standin());

  std::uint64_t stored = 0;
  std::uint64_t last_progress = 0;
  Request request = Request::get(service.https_url("/file"));
  request.sink = [&](std::string_view chunk) {
    stored += chunk.size();
    return true;
  };
  request.on_progress = [&](const common::http::Progress& progress) { last_progress = progress.received; };
  auto answer = client.perform_blocking(request);
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(stored, size);
  EXPECT_TRUE(answer->body.empty());
  EXPECT_EQ(last_progress, size);

  // A 404 answer bypasses the sink: its body lands in answer->body, so error details stay
  // readable.
  request.url = service.https_url("/missing");
  stored = 0;
  auto refused = client.perform_blocking(request);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 404);
  EXPECT_EQ(stored, 0u);
  EXPECT_EQ(refused->body, R"({"message":"gone"})");

  service.queue("GET", "/file", {{"bodyBytes", size}});
  request.url = service.https_url("/file");
  // A sink that returns false ends the transfer with sink_failed.
  request.sink = [](std::string_view) { return false; };
  auto failed = client.perform_blocking(request);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, ErrorKind::sink_failed);
}

TEST_F(HttpClient, JsonAndRawBodiesCarryOnlyTheirOwnHeaders) {
  // The method '*' matches any method, and the two empty answers serve the POST and the PUT.
  service.queue("*", "/echo", json::array({json::object(), json::object()}));
  Client client(runtime, trusting_standin());

  auto posted = client.perform_blocking(
      Request::json("POST", service.https_url("/echo"), {{"uploadId", "u1"}, {"credentials", {{"b", 2}, {"a", 1}}}})
          .with_bearer("secret-token"));
  ASSERT_TRUE(posted) << posted.error().text();

  Request put;
  put.method = "PUT";
  put.url = service.https_url("/echo");
  put.headers = {{"x-amz-meta-empty", ""}, {"Content-MD5", "abc=="}};
  // The nine bytes start with a NUL and end with 0xff, so they survive only if the body is sent as
  // raw bytes. The service reports them in Base64.
  put.body = common::http::Bytes{std::string("\0archive\xff", 9), std::nullopt};
  auto stored = client.perform_blocking(put);
  ASSERT_TRUE(stored) << stored.error().text();

  auto seen = service.received("/echo");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0]["method"], "POST");
  // The expected text has keys in sorted order at every level, whatever order the request listed
  // them in.
  EXPECT_EQ(seen[0]["body"], R"({"credentials":{"a":1,"b":2},"uploadId":"u1"})");
  EXPECT_EQ(seen[0]["headers"]["content-type"], "application/json");
  EXPECT_EQ(seen[0]["headers"]["authorization"], "Bearer secret-token");
  EXPECT_EQ(seen[1]["method"], "PUT");
  EXPECT_EQ(seen[1]["bodyBase64"], "AGFyY2hpdmX/");
  // A raw body adds no content-type, no authorization without a bearer token and no Expect header.
  // Custom headers, even one with an empty value, pass as given, and the service records names in
  // lower case.
  EXPECT_FALSE(seen[1]["headers"].contains("content-type"));
  EXPECT_FALSE(seen[1]["headers"].contains("authorization"));
  EXPECT_FALSE(seen[1]["headers"].contains("expect"));
  EXPECT_EQ(seen[1]["headers"]["x-amz-meta-empty"], "");
  EXPECT_EQ(seen[1]["headers"]["content-md5"], "abc==");
}

TEST_F(HttpClient, HeaderThatIsNotValidHttpSendsNothing) {
  Client client(runtime, trusting_standin());
  // Each header is invalid: CR LF inside a value, a space in a name, an empty name, and a NUL byte
  // in a value.
  const common::http::Header bad_headers[] = {
      {"x-split", "a\r\nx-injected: 1"}, {"bad name", "v"}, {"", "v"}, {"x-nul", std::string("a\0b", 3)}};
  for (const auto& header : bad_headers) {
    Request request = Request::get(service.https_url("/never"));
    request.headers = {header};
    auto answer = client.perform_blocking(request);
    ASSERT_FALSE(answer) << header.name;
    EXPECT_EQ(answer.error().kind, ErrorKind::invalid_header) << header.name;
  }
  auto token = client.perform_blocking(Request::get(service.https_url("/never")).with_bearer("a\nb"));
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().kind, ErrorKind::invalid_header);
  // Nothing may reach the service, so every check must happen before a request is sent.
  EXPECT_TRUE(service.received().empty());
}

TEST_F(HttpClient, MultipartStreamsTheDeclaredLengthOfAnOpenFile) {
  test::TempFolder folder;
  std::string content(10000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
  auto path = folder.path() / "clip.mp4";
  // The file on disk is longer than the declared slice. Only content.size() bytes may be sent, so
  // the body matches the announced length.
  std::ofstream(path, std::ios::binary) << content << "grown-after-the-check";
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);

  service.queue("POST", "/content-media", {{"status", 201}, {"json", {{"id", "x"}}}});
  Client client(runtime, trusting_standin());
  Request request;
  request.method = "POST";
  request.url = service.https_url("/content-media");
  request.bearer_token = "t";
  request.body =
      common::http::Multipart{{{"file", "clip.mp4", "video/mp4", common::http::FileSlice{fd, content.size()}}}};
  std::uint64_t sent = 0;
  request.on_progress = [&](const common::http::Progress& progress) { sent = progress.sent; };
  auto answer = client.perform_blocking(request);
  ::close(fd);
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(answer->status, 201);

  auto seen = service.received("/content-media");
  ASSERT_EQ(seen.size(), 1u);
  std::string type = seen[0]["headers"]["content-type"];
  ASSERT_TRUE(type.starts_with("multipart/form-data; boundary="));
  std::string boundary = type.substr(type.find('=') + 1);
  // The expected body is rebuilt from the boundary the client chose: one part with its disposition
  // and type lines, a blank line and the bytes, then the closing boundary with two trailing
  // dashes.
  std::string expected = "--" + boundary + "\r\n" +
                         "Content-Disposition: form-data; name=\"file\"; filename=\"clip.mp4\"\r\n" +
                         "Content-Type: video/mp4\r\n\r\n" + content + "\r\n--" + boundary + "--\r\n";
  EXPECT_EQ(seen[0]["body"], expected);
  EXPECT_EQ(seen[0]["headers"]["content-length"], std::to_string(expected.size()));
  // Progress counts the whole encoded body, framing included, not only the file bytes.
  EXPECT_EQ(sent, expected.size());
}

TEST_F(HttpClient, UnreadableUploadFileFailsTheSend) {
  test::TempFolder folder;
  auto path = folder.path() / "short.bin";
  std::ofstream(path, std::ios::binary) << "only a few bytes";
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  Client client(runtime, trusting_standin());
  Request request;
  request.method = "POST";
  request.url = service.https_url("/content-media");
  // The slice claims a million bytes of a file that holds only a few. Reading hits end of file
  // early, and the send must fail rather than send a short body.
  request.body = common::http::Multipart{{{"file", "short.bin", "", common::http::FileSlice{fd, 1'000'000}}}};
  auto answer = client.perform_blocking(request);
  ::close(fd);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, ErrorKind::upload_file_unreadable);
}

TEST_F(HttpClient, FailuresBeforeAndAfterTheAnswerHead) {
  struct Case {
    const char* path;
    json answer;
    std::optional<std::chrono::milliseconds> timeout;
    ErrorKind kind;
    bool answer_started;
  };
  // A connection dropped before any answer and one dropped after 1000 of 100000 body bytes both
  // give receive_failed; answer_started tells them apart. A 5 s delay against a 300 ms timeout
  // gives timed_out before the head arrives.
  const Case cases[] = {
      {"/drop", {{"drop", true}}, std::nullopt, ErrorKind::receive_failed, false},
      {"/half", {{"bodyBytes", 100000}, {"dropAfterBytes", 1000}}, std::nullopt, ErrorKind::receive_failed, true},
      {"/slow", {{"delayMs", 5000}}, 300ms, ErrorKind::timed_out, false},
  };
  Client client(runtime, trusting_standin());
  for (const auto& c : cases) {
    service.queue("GET", c.path, c.answer);
    Request request = Request::get(service.https_url(c.path));
    request.timeout = c.timeout;
    auto answer = client.perform_blocking(request);
    ASSERT_FALSE(answer) << c.path;
    EXPECT_EQ(answer.error().kind, c.kind) << c.path;
    EXPECT_EQ(answer.error().answer_started, c.answer_started) << c.path;
  }
  Client refused(runtime, Settings{});
  // The test relies on nothing listening on loopback port 1, so connecting fails.
  auto closed_port = refused.perform_blocking(Request::get("http://127.0.0.1:1/"));
  ASSERT_FALSE(closed_port);
  EXPECT_EQ(closed_port.error().kind, ErrorKind::connect_failed);
}

TEST_F(HttpClient, PlainHttpToLoopbackPassesWhereOtherHostsAreRefused) {
  Settings settings;
  settings.plain_http = common::http::PlainHttp::loopback_only;
  Client client(runtime, settings);
  service.queue("GET", "/plain", {{"body", "ok"}});
  auto local = client.perform_blocking(Request::get(service.http_url("/plain")).with_bearer("t"));
  ASSERT_TRUE(local) << local.error().text();
  EXPECT_EQ(local->body, "ok");

  // The same client refuses a remote plain-http address with insecure_address, while the loopback
  // request above carried its bearer token over plain HTTP.
  auto remote = client.perform_blocking(Request::get("http://example.com/api/v1/x").with_bearer("t"));
  ASSERT_FALSE(remote);
  EXPECT_EQ(remote.error().kind, ErrorKind::insecure_address);
}

TEST_F(HttpClient, CancellationStopsARunningTransfer) {
  service.queue("GET", "/slow", json::array({{{"delayMs", 30000}}, {{"delayMs", 30000}}}));
  Client client(runtime, trusting_standin());

  // Through the request's own flag, once the server has the request.
  Request request = Request::get(service.https_url("/slow"));
  auto pending = std::async(std::launch::async, [&] { return client.perform_blocking(request); });
  // Cancelling only after the service has the request shows that cancellation stops a transfer
  // already in flight.
  service.wait_received("/slow", [](const json& requests) { return requests.size() == 1; });
  request.cancellation.cancel();
  auto answer = pending.get();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, ErrorKind::cancelled);

  // Through the awaiting operation: the timer wins the race and cancels the send.
  using namespace boost::asio::experimental::awaitable_operators;
  auto raced = run([&]() -> common::asio::awaitable<bool> {
    common::asio::steady_timer timer(co_await common::asio::this_coro::executor, 200ms);
    // The || operator runs both operations and cancels the loser. The 200 ms timer beats the 30 s
    // delay, so index 1 wins and the send is cancelled.
    auto winner = co_await (client.send(Request::get(service.https_url("/slow"))) ||
                            timer.async_wait(common::asio::use_awaitable));
    co_return winner.index() == 1;
  }());
  EXPECT_TRUE(raced);
}

}  // namespace
