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
using Waiting = TunnelTraffic::Waiting;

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
// A site that takes only P-256 asks a browser that offered X25519 to retry:
// its HelloRetryRequest and ChangeCipherSpec; the browser's ChangeCipherSpec
// and second ClientHello; then the site's flight without a ChangeCipherSpec,
// and the browser's Finished alone.
const std::string kRetryRequest = records(kHandshake, {88}) + records(kCcs, {1});
const std::string kSecondClientHello = records(kCcs, {1}) + records(kHandshake, {512});
const std::string kTls13SiteFlightAfterRetry = records(kHandshake, {155}) + records(kData, {23, 840, 281, 69});
const std::string kTls13FinishedAfterRetry = records(kData, {69});
const std::string kTls12SiteFlight = records(kHandshake, {93, 820, 300, 4});
const std::string kTls12Finished = records(kHandshake, {37}) + records(kCcs, {1}) + records(kHandshake, {40});
const std::string kTls12SiteTail = records(kHandshake, {186}) + records(kCcs, {1}) + records(kHandshake, {40});
// A resumed TLS 1.2 handshake: the site's hello, ChangeCipherSpec and
// Finished, then the browser's ChangeCipherSpec and Finished.
const std::string kTls12ResumedSiteFlight = records(kHandshake, {93}) + records(kCcs, {1}) + records(kHandshake, {40});
const std::string kTls12ResumedFinished = records(kCcs, {1}) + records(kHandshake, {40});
const std::string kTwoTickets = records(kData, {250, 250});
const std::string kRequest = records(kData, {96});
// An HTTP/1.1 answer with a small body: its head, then the body.
const std::string kSmallAnswer = records(kData, {170, 90});
// The same answer in one record, as a site writes head and body at once.
const std::string kOneRecordAnswer = records(kData, {357});
// A download: records of 2^14 bytes and a short last one.
const std::string kDownload = records(kData, {16401, 16401, 37});

TEST(TunnelTraffic, AWaitingRequestHoldsItsTunnelAndAnAnswerLetsItGo) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    Waiting waiting;
  };
  const Case cases[] = {
      {"nothing sent", {}, Waiting::none},
      {"a TLS handshake under way", {browser(kClientHello), site(kTls13SiteFlight)}, Waiting::request},
      {"TLS 1.3, the site's session tickets after the request",
       {browser(kClientHello), site(kTls13SiteFlight), browser(kTls13Finished + kRequest), site(kTwoTickets)},
       Waiting::request},
      {"TLS 1.3, the tickets before the request (curl writes it after the Finished)",
       {browser(kClientHello), site(kTls13SiteFlight), browser(kTls13Finished), site(kTwoTickets), browser(kRequest)},
       Waiting::request},
      {"TLS 1.3, the request crossing the tickets on their way",
       {browser(kClientHello), site(kTls13SiteFlight), browser(kTls13Finished), site(records(kData, {250})),
        browser(kRequest), site(records(kData, {250}))},
       Waiting::request},
      // One record is a single ticket or a whole answer from a site without tickets.
      {"TLS 1.3, a single ticket",
       {browser(kClientHello), site(kTls13SiteFlight), browser(kTls13Finished + kRequest),
        site(records(kData, {1100}))},
       Waiting::untold},
      {"TLS 1.3 without tickets, the answer in one record",
       {browser(kClientHello), site(kTls13SiteFlight), browser(kTls13Finished + kRequest), site(kOneRecordAnswer)},
       Waiting::untold},
      {"TLS 1.3 without tickets, a small answer in two records",
       {browser(kClientHello), site(kTls13SiteFlight), browser(kTls13Finished + kRequest), site(kSmallAnswer)},
       Waiting::untold},
      {"TLS 1.3 without tickets, equal answers to equal requests",
       {browser(kClientHello), site(kTls13SiteFlight), browser(kTls13Finished + kRequest), site(kOneRecordAnswer),
        browser(kRequest), site(kOneRecordAnswer)},
       Waiting::untold},
      {"TLS 1.3 without tickets, a larger answer in two records",
       {browser(kClientHello), site(kTls13SiteFlight), browser(kTls13Finished + kRequest),
        site(records(kData, {170, 400}))},
       Waiting::none},
      {"TLS 1.3 without tickets, a download whose last record is short",
       {browser(kClientHello), site(kTls13SiteFlight), browser(kTls13Finished + kRequest), site(kDownload)},
       Waiting::none},
      {"TLS 1.3 without tickets, nothing after the request",
       {browser(kClientHello), site(kTls13SiteFlight), browser(kTls13Finished + kRequest)},
       Waiting::request},
      {"TLS 1.3, a small answer after the tickets",
       {browser(kClientHello), site(kTls13SiteFlight), browser(kTls13Finished + kRequest), site(kTwoTickets),
        site(kSmallAnswer)},
       Waiting::none},
      {"TLS 1.3, the tickets and the answer in one read",
       {browser(kClientHello), site(kTls13SiteFlight), browser(kTls13Finished + kRequest),
        site(kTwoTickets + kSmallAnswer)},
       Waiting::none},
      {"TLS 1.3, a handshake made ahead of need",
       {browser(kClientHello), site(kTls13SiteFlight), browser(kTls13Finished), site(kTwoTickets)},
       Waiting::none},
      {"TLS 1.3 retried, the second ClientHello",
       {browser(kClientHello), site(kRetryRequest), browser(kSecondClientHello)},
       Waiting::request},
      {"TLS 1.3 retried by a site that sends no ChangeCipherSpec, the second ClientHello",
       {browser(kClientHello), site(records(kHandshake, {88})), browser(kSecondClientHello)},
       Waiting::request},
      {"TLS 1.3 retried, the site's tickets after the request",
       {browser(kClientHello), site(kRetryRequest), browser(kSecondClientHello), site(kTls13SiteFlightAfterRetry),
        browser(kTls13FinishedAfterRetry + kRequest), site(kTwoTickets)},
       Waiting::request},
      {"TLS 1.3 retried, a small answer after the tickets",
       {browser(kClientHello), site(kRetryRequest), browser(kSecondClientHello), site(kTls13SiteFlightAfterRetry),
        browser(kTls13FinishedAfterRetry + kRequest), site(kTwoTickets + kSmallAnswer)},
       Waiting::none},
      {"TLS 1.3 retried, a handshake made ahead of need",
       {browser(kClientHello), site(kRetryRequest), browser(kSecondClientHello), site(kTls13SiteFlightAfterRetry),
        browser(kTls13FinishedAfterRetry), site(kTwoTickets)},
       Waiting::none},
      {"TLS 1.2, the request after the handshake",
       {browser(kClientHello), site(kTls12SiteFlight), browser(kTls12Finished), site(kTls12SiteTail),
        browser(records(kData, {103}))},
       Waiting::request},
      {"TLS 1.2 with False Start: the handshake's tail after the request",
       {browser(kClientHello), site(kTls12SiteFlight), browser(kTls12Finished + records(kData, {669})),
        site(kTls12SiteTail)},
       Waiting::request},
      {"TLS 1.2, a small answer after the tail",
       {browser(kClientHello), site(kTls12SiteFlight), browser(kTls12Finished + records(kData, {669})),
        site(kTls12SiteTail + records(kData, {190, 90}))},
       Waiting::none},
      {"TLS 1.2, a handshake made ahead of need",
       {browser(kClientHello), site(kTls12SiteFlight), browser(kTls12Finished), site(kTls12SiteTail)},
       Waiting::none},
      {"TLS 1.2 resumed, the request after the handshake",
       {browser(kClientHello), site(kTls12ResumedSiteFlight), browser(kTls12ResumedFinished + kRequest)},
       Waiting::request},
      {"TLS 1.2 resumed, a handshake made ahead of need",
       {browser(kClientHello), site(kTls12ResumedSiteFlight), browser(kTls12ResumedFinished)},
       Waiting::none},
      // HTTP/2's acknowledgements after a request are no more than a small answer would be.
      {"HTTP/2 over TLS 1.3: tickets, settings and their acknowledgements both ways",
       {browser(kClientHello), site(kTls13SiteFlight), browser(kTls13Finished + records(kData, {81, 57})),
        site(records(kData, {282, 282, 37, 26})), browser(records(kData, {26})), site(records(kData, {35}))},
       Waiting::untold},
      {"HTTP/2 over TLS 1.2: the site's settings after the handshake's tail",
       {browser(kClientHello), site(kTls12SiteFlight), browser(kTls12Finished + records(kData, {94, 470})),
        site(kTls12SiteTail + records(kData, {51, 33, 37})), browser(records(kData, {33}))},
       Waiting::request},
      {"HTTP/2, a later request whose PING the site acknowledged",
       {browser(kClientHello), site(kTls13SiteFlight), browser(kTls13Finished + kRequest), site(kTwoTickets),
        site(records(kData, {4000})), browser(records(kData, {60, 26})), site(records(kData, {26}))},
       Waiting::untold},
      {"HTTP/2, a later request answered",
       {browser(kClientHello), site(kTls13SiteFlight), browser(kTls13Finished + kRequest), site(kTwoTickets),
        site(records(kData, {4000})), browser(records(kData, {60})), site(records(kData, {26, 64, 90}))},
       Waiting::none},
      {"TLS 1.3 early data: a request before the site's handshake",
       {browser(kClientHello + records(kCcs, {1}) + records(kData, {300})), site(kTls13SiteFlight),
        browser(records(kData, {69})), site(kTwoTickets)},
       Waiting::request},
      {"an answer spliced through unseen",
       {browser(kClientHello),
        site(kTls13SiteFlight),
        browser(kTls13Finished + kRequest),
        site(kTwoTickets),
        {Step::From::site_unseen, {}, 1 << 20}},
       Waiting::none},
      {"the browser's end after its request",
       {browser(kClientHello),
        site(kTls13SiteFlight),
        browser(kTls13Finished + kRequest),
        {Step::From::browser_ends, {}, 0}},
       Waiting::none},
      {"handshake bytes that passed unseen",
       {browser(kClientHello), site(kTls13SiteFlight), {Step::From::browser_unseen, {}, 20000}},
       Waiting::request},
      {"bytes that are no TLS record after a handshake record",
       {browser(kClientHello + "GET / HTTP/1.1\r\n\r\n")},
       Waiting::request},
      {"a plain request", {browser("GET / HTTP/1.1\r\nHost: h\r\n\r\n")}, Waiting::request},
      {"a plain request answered by a byte", {browser("GET / HTTP/1.1\r\nHost: h\r\n\r\n"), site("H")}, Waiting::none},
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
      EXPECT_EQ(traffic.waiting(), c.waiting) << "pieces of " << piece;
      EXPECT_EQ(traffic.untouched(), c.steps.empty()) << "pieces of " << piece;
    }
  }
}

}  // namespace
