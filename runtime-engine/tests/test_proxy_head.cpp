#include <gtest/gtest.h>

#include "runtime-engine/proxy/head.hpp"

namespace {

using namespace runtime_engine::proxy;

TEST(ProxyHead, CredentialsBecomeTheLastHeaderLine) {
  struct Case {
    std::string head;
    Credentials credentials;
    std::string expected;
  };
  const Case cases[] = {
      {"CONNECT h:443 HTTP/1.1\r\nHost: h:443\r\nProxy-Authorization: Basic mine\r\n\r\nearly",
       {"u", "p"},
       "CONNECT h:443 HTTP/1.1\r\nHost: h:443\r\nProxy-Authorization: Basic mine\r\n"
       "Proxy-Authorization: Basic dTpw\r\n\r\nearly"},
      // Empty user name and password still count: the Base64 of ":".
      {"GET http://h/ HTTP/1.1\r\n\r\n", {"", ""}, "GET http://h/ HTTP/1.1\r\nProxy-Authorization: Basic Og==\r\n\r\n"},
      // No complete head (two bare LF are no end): nothing changes.
      {"GET / HTTP/1.1\n\n", {"u", "p"}, "GET / HTTP/1.1\n\n"},
      {"\r\n\r", {"u", "p"}, "\r\n\r"},
  };
  for (const auto& c : cases) {
    std::string bytes = c.head;
    add_proxy_authorization(bytes, c.credentials);
    EXPECT_EQ(bytes, c.expected) << c.head;
  }
}

TEST(ProxyHead, ConnectAuthoritiesAndAbsoluteTargets) {
  struct Case {
    std::string text;
    bool connect;
    std::string host;  // or the failure message
    std::uint16_t port;
    std::string target;
  };
  const Case cases[] = {
      {"h.example:80", true, "h.example", 80, ""},
      {"h.example", true, "h.example", 443, ""},
      {"[::1]:8443", true, "::1", 8443, ""},
      {"10.0.0.1:5", true, "10.0.0.1", 5, ""},
      {"www.a-rather-long-host-name.example:443", true, "www.a-rather-long-host-name.example", 443, ""},
      {"h:99999", true, "CONNECT target is invalid", 0, ""},
      {"http://h.example:8080/a/b?x=1#frag", false, "h.example", 8080, "/a/b?x=1"},
      {"http://h.example", false, "h.example", 80, "/"},
      {"https://[2001:db8::1]/p", false, "2001:db8::1", 443, "/p"},
      {"http://www.a-rather-long-host-name.example/p", false, "www.a-rather-long-host-name.example", 80, "/p"},
      {"ws://h/chat", false, "h", 80, "/chat"},
      {"/a", false, "absolute proxy URL is invalid", 0, ""},
      {"foo://h/x", false, "target port is missing", 0, ""},
      {"mailto:a@b", false, "target host is missing", 0, ""},
  };
  for (const auto& c : cases) {
    if (c.connect) {
      auto got = split_authority(c.text, 443);
      if (c.port == 0) {
        EXPECT_EQ(got.error(), c.host) << c.text;
        continue;
      }
      ASSERT_TRUE(got) << c.text << ": " << got.error();
      EXPECT_EQ(got->host, c.host) << c.text;
      EXPECT_EQ(got->port, c.port) << c.text;
    } else {
      auto got = absolute_target(c.text);
      if (c.port == 0) {
        EXPECT_EQ(got.error(), c.host) << c.text;
        continue;
      }
      ASSERT_TRUE(got) << c.text << ": " << got.error();
      EXPECT_EQ(got->destination.host, c.host) << c.text;
      EXPECT_EQ(got->destination.port, c.port) << c.text;
      EXPECT_EQ(got->target, c.target) << c.text;
    }
  }
}

TEST(ProxyHead, RequestLineWords) {
  auto two = request_line("GET  http://h/\r\nHost: h\r\n\r\n");
  ASSERT_TRUE(two);
  EXPECT_EQ(two->method, "GET");
  EXPECT_EQ(two->target, "http://h/");
  EXPECT_EQ(two->version, "HTTP/1.1");
  auto status = status_line("HTTP/1.1  407 Proxy Authentication Required\r\n\r\n");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->version, "HTTP/1.1");
  EXPECT_EQ(status->code, "407");
  EXPECT_EQ(status->line, "HTTP/1.1  407 Proxy Authentication Required");
  EXPECT_FALSE(status_line("HTTP/1.1 200 OK"));
  EXPECT_TRUE(is_connect("connect"));
  EXPECT_FALSE(is_connect("CONNECTX"));
}

TEST(ProxyHead, RequestsLoseEveryLineOfTheBrowsersOwnConnection) {
  struct Case {
    const char* name;
    std::string head;
    HopHeaders hop;
    std::optional<std::string_view> first_line;
    std::string expected;
  };
  const std::string browser_hop =
      "Proxy-Connection: keep-alive\r\nconnection: keep-alive, X-Hop ,\r\nKeep-Alive: 300\r\nX-hop: 1\r\n"
      "Proxy-Authorization: Basic Y2xpZW50OnNlY3JldA==\r\nTE: trailers\r\nTrailer: X-Sum\r\nUpgrade: h2c\r\n"
      "Proxy-Authenticate: Basic\r\nConnection: X-Other\r\nX-Other: 2\r\n";
  const Case cases[] = {
      {"a request towards a site", "GET http://h/a HTTP/1.1\r\nHost: h\r\n" + browser_hop + "Accept: */*\r\n\r\n",
       HopHeaders::request, "GET /a HTTP/1.1",
       "GET /a HTTP/1.1\r\nHost: h\r\nAccept: */*\r\nConnection: close\r\n\r\n"},
      {"a request whose body is chunked keeps its framing",
       "POST http://h/ HTTP/1.1\r\nTransfer-Encoding: chunked\r\nTE: trailers\r\n\r\n", HopHeaders::request,
       std::nullopt, "POST http://h/ HTTP/1.1\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"},
      {"a Connection naming the framing or Host removes neither",
       "POST http://h/ HTTP/1.1\r\nHost: h\r\nContent-Length: 4\r\nConnection: content-length, HOST, X-Hop\r\n"
       "X-Hop: 1\r\n\r\n",
       HopHeaders::request, "POST / HTTP/1.1",
       "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 4\r\nConnection: close\r\n\r\n"},
      {"a chunked request loses the Content-Length beside it",
       "POST http://h/ HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\ncontent-length: 3\r\n\r\n",
       HopHeaders::request, std::nullopt,
       "POST http://h/ HTTP/1.1\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"},
      {"a Connection naming Transfer-Encoding keeps it",
       "POST http://h/ HTTP/1.1\r\nTransfer-Encoding: chunked\r\nConnection: Transfer-Encoding\r\n\r\n",
       HopHeaders::request, std::nullopt,
       "POST http://h/ HTTP/1.1\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"},
      {"an answer towards the browser keeps what is not about its connection",
       "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\nConnection: keep-alive\r\n"
       "Proxy-Connection: keep-alive\r\nKeep-Alive: 5\r\nContent-Length: 0\r\n\r\n",
       HopHeaders::answer, std::nullopt,
       "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\nContent-Length: 0\r\n"
       "Connection: close\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(closing_head(c.head, c.hop, c.first_line), c.expected);
  }
  // A tunnel's head goes to the proxy without them and without a close.
  EXPECT_EQ(
      without_hop_headers("CONNECT h:443 HTTP/1.1\r\nHost: h:443\r\n" + browser_hop + "\r\n", HopHeaders::request),
      "CONNECT h:443 HTTP/1.1\r\nHost: h:443\r\n\r\n");
}

TEST(ProxyHead, ReplyStatusLines) {
  struct Case {
    std::string_view head;
    bool grants_tunnel;
    bool interim;
  };
  const Case cases[] = {
      {"HTTP/1.1 200 Connection established\r\n\r\n", true, false},
      {"HTTP/1.0 200 \r\n\r\n", true, false},
      {"HTTP/1.1 200\r\n\r\n", false, false},  // no space after the code
      {"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", false, false},
      {"HTTP/1.1 403 Forbidden 200 times\r\n\r\n", false, false},  // "200" in the reason phrase
      {"HTTP/1.1 407 200 \r\n\r\n", false, false},
      {"HTTP/1.1 100 Continue\r\n\r\n", false, true},
      {"HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n", false, true},
      {"HTTP/1.1 101 Switching Protocols\r\n\r\n", false, false},
      {"HTTP/1.1 1000 Odd\r\n\r\n", false, false},
      // Only HTTP/1.0 and HTTP/1.1, as written, then one space before the code.
      {"XTTP/1.1 200 OK\r\n\r\n", false, false},
      {"HTTP/9.9 200 OK\r\n\r\n", false, false},
      {"http/1.1 200 OK\r\n\r\n", false, false},
      {"HTTP/1.1  200 OK\r\n\r\n", false, false},
      {"HTTP/1.10 200 OK\r\n\r\n", false, false},
      {" HTTP/1.1 200 OK\r\n\r\n", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(grants_tunnel(c.head), c.grants_tunnel) << c.head;
    EXPECT_EQ(is_interim(c.head), c.interim) << c.head;
  }
}

TEST(ProxyHead, BodyFraming) {
  struct Case {
    std::string head;
    BodyLength::Kind kind;
    std::uint64_t bytes;
    bool valid;
  };
  const Case cases[] = {
      {"GET / HTTP/1.1\r\nHost: h\r\n\r\n", BodyLength::Kind::none, 0, true},
      {"POST / HTTP/1.1\r\ncontent-length: 12\r\n\r\n", BodyLength::Kind::fixed, 12, true},
      {"POST / HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n", BodyLength::Kind::chunked, 0,
       true},
      {"POST / HTTP/1.1\r\nContent-Length: 5x\r\nTransfer-Encoding: chunked\r\n\r\n", BodyLength::Kind::chunked, 0,
       true},
      {"POST / HTTP/1.1\r\nContent-Length: 5x\r\n\r\n", BodyLength::Kind::none, 0, false},
      {"POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", BodyLength::Kind::none, 0, false},
      {"POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\n", BodyLength::Kind::fixed, 5, true},
      // White space between a field name and its colon.
      {"POST / HTTP/1.1\r\nTransfer-Encoding : chunked\r\nContent-Length: 5\r\n\r\n", BodyLength::Kind::none, 0, false},
      {"POST / HTTP/1.1\r\nContent-Length\t: 5\r\n\r\n", BodyLength::Kind::none, 0, false},
      // The last coding must be chunked.
      {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\nContent-Length: 5\r\n\r\n", BodyLength::Kind::none, 0, false},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: identity\r\nContent-Length: 5\r\n\r\n", BodyLength::Kind::none, 0, false},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked, gzip\r\n\r\n", BodyLength::Kind::none, 0, false},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n\r\n", BodyLength::Kind::none, 0,
       false},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip, CHUNKED ,\r\n\r\n", BodyLength::Kind::chunked, 0, true},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n", BodyLength::Kind::chunked, 0,
       true},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: \tchunked \r\n\r\n", BodyLength::Kind::chunked, 0, true},
      // Only spaces and tabs surround a value: "chunked" and a vertical tab
      // (or a form feed) is another coding.
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\v\r\nContent-Length: 5\r\n\r\n", BodyLength::Kind::none, 0,
       false},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\f\r\n\r\n", BodyLength::Kind::none, 0, false},
      {"POST / HTTP/1.1\r\nContent-Length: 5\v\r\n\r\n", BodyLength::Kind::none, 0, false},
      // Chunked only once.
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked, chunked\r\n\r\n", BodyLength::Kind::none, 0, false},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: Chunked\r\n\r\n", BodyLength::Kind::none, 0,
       false},
  };
  for (const auto& c : cases) {
    auto got = body_length(c.head);
    ASSERT_EQ(got.has_value(), c.valid) << c.head;
    if (!got) continue;
    EXPECT_EQ(got->kind, c.kind) << c.head;
    EXPECT_EQ(got->bytes, c.bytes) << c.head;
  }
}

TEST(ProxyHead, HeadEndAndUtf8) {
  EXPECT_EQ(header_end("GET / HTTP/1.1\r\n\r\nbody"), 18u);
  EXPECT_EQ(header_end("\r\n\r"), std::nullopt);
  EXPECT_EQ(header_end("a\n\nb"), std::nullopt);
  EXPECT_TRUE(is_utf8("Host: \xe4\xbe\x8b.test"));
  EXPECT_FALSE(is_utf8("Host: \xff"));
  EXPECT_FALSE(is_utf8("Host: \xe4\xbe"));
  EXPECT_FALSE(is_utf8("\xed\xa0\x80"));
}

}  // namespace
