// Whether a request of the browser may wait inside a tunnel, from what real
// clients and sites send through one (record types and lengths as curl,
// Chromium, OpenSSL and Node sites wrote them), whichever way the bytes are
// split between reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime-engine/proxy/tunnel_traffic.hpp"

namespace {

using runtime_engine::proxy::TunnelTraffic;

enum : std::uint8_t { kCcs = 20, kHandshake = 22, kData = 23 };

// TLS records of the given type and body lengths, as bytes.
std::string records(std::uint8_t type, std::vector<std::uint16_t> lengths) {
  std::string bytes;
  for (auto length : lengths) {
    bytes +=
        {static_cast<char>(type), '\x03', '\x03', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)};
    bytes.append(length, '\0');
  }
  return bytes;
}

struct Step {
  enum class From { browser, browser_unseen, site, site_unseen, browser_ends } from;
  std::string bytes;        // what was sent
  std::uint64_t count = 0;  // how much passed unseen
};

Step browser(std::string bytes) { return {Step::From::browser, std::move(bytes)}; }
Step site(std::string bytes) { return {Step::From::site, std::move(bytes)}; }

// What each side sends of a handshake up to the browser's Finished, with the
// lengths curl, Chromium and OpenSSL sites wrote.
const std::string kClientHello = records(kHandshake, {512});
const std::string kTls13SiteFlight =
    records(kHandshake, {122}) + records(kCcs, {1}) + records(kData, {23, 840, 281, 69});
const std::string kTls13Finished = records(kCcs, {1}) + records(kData, {69});
const std::string kTls12SiteFlight = records(kHandshake, {93, 820, 300, 4});
const std::string kTls12Finished = records(kHandshake, {37}) + records(kCcs, {1}) + records(kHandshake, {40});
const std::string kTls12SiteTail = records(kHandshake, {186}) + records(kCcs, {1}) + records(kHandshake, {40});
const std::string kTwoTickets = records(kData, {250, 250});
const std::string kRequest = records(kData, {96});
// An HTTP/1.1 answer with a small body: its head, then the body.
const std::string kSmallAnswer = records(kData, {170, 90});

TEST(TunnelTraffic, AWaitingRequestHoldsItsTunnelAndAnAnswerLetsItGo) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool holds;
  };
  const Case cases[] = {
      {"nothing sent", {}, false},
      {"a TLS handshake under way", {browser(kClientHello), site(kTls13SiteFlight)}, true},
      {"TLS 1.3, the site's session tickets after the request",
       {browser(kClientHello), site(kTls13SiteFlight), browser(kTls13Finished + kRequest), site(kTwoTickets)},
       true},
      {"TLS 1.3, the tickets before the request (curl writes it after the Finished)",
       {browser(kClientHello), site(kTls13SiteFlight), browser(kTls13Finished), site(kTwoTickets), browser(kRequest)},
       true},
      {"TLS 1.3, a single ticket",
       {browser(kClientHello), site(kTls13SiteFlight), browser(kTls13Finished + kRequest),
        site(records(kData, {1100}))},
       true},
      {"TLS 1.3 without tickets",
       {browser(kClientHello), site(kTls13SiteFlight), browser(kTls13Finished + kRequest)},
       true},
      {"TLS 1.3, a small answer after the tickets",
       {browser(kClientHello), site(kTls13SiteFlight), browser(kTls13Finished + kRequest), site(kTwoTickets),
        site(kSmallAnswer)},
       false},
      {"TLS 1.3, the tickets and the answer in one read",
       {browser(kClientHello), site(kTls13SiteFlight), browser(kTls13Finished + kRequest),
        site(kTwoTickets + kSmallAnswer)},
       false},
      {"TLS 1.3, a handshake made ahead of need",
       {browser(kClientHello), site(kTls13SiteFlight), browser(kTls13Finished), site(kTwoTickets)},
       false},
      {"TLS 1.2, the request after the handshake",
       {browser(kClientHello), site(kTls12SiteFlight), browser(kTls12Finished), site(kTls12SiteTail),
        browser(records(kData, {103}))},
       true},
      {"TLS 1.2 with False Start: the handshake's tail after the request",
       {browser(kClientHello), site(kTls12SiteFlight), browser(kTls12Finished + records(kData, {669})),
        site(kTls12SiteTail)},
       true},
      {"TLS 1.2, a small answer after the tail",
       {browser(kClientHello), site(kTls12SiteFlight), browser(kTls12Finished + records(kData, {669})),
        site(kTls12SiteTail + records(kData, {190, 90}))},
       false},
      {"TLS 1.2, a handshake made ahead of need",
       {browser(kClientHello), site(kTls12SiteFlight), browser(kTls12Finished), site(kTls12SiteTail)},
       false},
      {"HTTP/2 over TLS 1.3: tickets, settings and their acknowledgements both ways",
       {browser(kClientHello), site(kTls13SiteFlight), browser(kTls13Finished + records(kData, {81, 57})),
        site(records(kData, {282, 282, 37, 26})), browser(records(kData, {26})), site(records(kData, {35}))},
       true},
      {"HTTP/2 over TLS 1.2: the site's settings after the handshake's tail",
       {browser(kClientHello), site(kTls12SiteFlight), browser(kTls12Finished + records(kData, {94, 470})),
        site(kTls12SiteTail + records(kData, {51, 33, 37})), browser(records(kData, {33}))},
       true},
      {"HTTP/2, a later request whose PING the site acknowledged",
       {browser(kClientHello), site(kTls13SiteFlight), browser(kTls13Finished + kRequest), site(kTwoTickets),
        site(records(kData, {4000})), browser(records(kData, {60, 26})), site(records(kData, {26}))},
       true},
      {"HTTP/2, a later request answered",
       {browser(kClientHello), site(kTls13SiteFlight), browser(kTls13Finished + kRequest), site(kTwoTickets),
        site(records(kData, {4000})), browser(records(kData, {60})), site(records(kData, {26, 64, 90}))},
       false},
      {"TLS 1.3 early data: a request before the site's handshake",
       {browser(kClientHello + records(kCcs, {1}) + records(kData, {300})), site(kTls13SiteFlight),
        browser(records(kData, {69})), site(kTwoTickets)},
       true},
      {"an answer spliced through unseen",
       {browser(kClientHello),
        site(kTls13SiteFlight),
        browser(kTls13Finished + kRequest),
        site(kTwoTickets),
        {Step::From::site_unseen, {}, 1 << 20}},
       false},
      {"the browser's end after its request",
       {browser(kClientHello),
        site(kTls13SiteFlight),
        browser(kTls13Finished + kRequest),
        {Step::From::browser_ends, {}, 0}},
       false},
      {"handshake bytes that passed unseen",
       {browser(kClientHello), site(kTls13SiteFlight), {Step::From::browser_unseen, {}, 20000}},
       true},
      {"bytes that are no TLS record after a handshake record",
       {browser(kClientHello + "GET / HTTP/1.1\r\n\r\n")},
       true},
      {"a plain request", {browser("GET / HTTP/1.1\r\nHost: h\r\n\r\n")}, true},
      {"a plain request answered by a byte", {browser("GET / HTTP/1.1\r\nHost: h\r\n\r\n"), site("H")}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{100000}}) {
      TunnelTraffic traffic;
      for (const auto& step : c.steps) {
        for (std::size_t at = 0; at < step.bytes.size(); at += piece) {
          const auto part = std::string_view(step.bytes).substr(at, piece);
          if (step.from == Step::From::browser) traffic.from_browser(part, part.size());
          if (step.from == Step::From::site) traffic.from_site(part, part.size());
        }
        if (step.from == Step::From::browser_unseen) traffic.from_browser({}, step.count);
        if (step.from == Step::From::site_unseen) traffic.from_site({}, step.count);
        if (step.from == Step::From::browser_ends) traffic.browser_ended();
      }
      EXPECT_EQ(traffic.holds_request(), c.holds) << "pieces of " << piece;
      EXPECT_EQ(traffic.untouched(), c.steps.empty()) << "pieces of " << piece;
    }
  }
}

}  // namespace
