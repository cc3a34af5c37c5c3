#include "runtime-engine/proxy/tunnel_traffic.hpp"

namespace runtime_engine::proxy {

namespace {

constexpr std::uint8_t kChangeCipherSpec = 20;
constexpr std::uint8_t kHandshake = 22;
constexpr std::uint8_t kApplicationData = 23;
// The site's application data that may come after a request without
// answering it, besides its session tickets: HTTP/2's SETTINGS with its
// acknowledgement, WINDOW_UPDATE and a PING's acknowledgement, records of 30
// to 70 bytes each.
constexpr std::uint64_t kUnansweringBytes = 160;
// A record this long is never a session ticket: it holds all but a few of
// the 2^14 bytes a record may, as the records of a large answer do.
constexpr std::uint16_t kFullRecord = 1u << 14;

}  // namespace

void TunnelTraffic::from_browser(std::string_view seen, std::uint64_t count) {
  if (count == 0) return;
  if (kind_ == Kind::unknown) {
    kind_ = !seen.empty() && static_cast<std::uint8_t>(seen.front()) == kHandshake ? Kind::tls : Kind::plain;
  }
  // Bytes that pass unseen, or are no TLS records, are taken for a request.
  if (kind_ == Kind::plain || seen.empty() ||
      !browser_records_.read(seen, [this](std::uint8_t type, std::uint16_t) { browser_record(type); })) {
    browser_handshake_over_ = true;
    application_data();
  }
}

void TunnelTraffic::from_site(std::string_view seen, std::uint64_t count) {
  site_spoke_ = true;
  if (kind_ != Kind::tls || site_unseen_) {
    site_sent(count);
    return;
  }
  site_unseen_ = seen.empty() || !site_records_.read(seen, [this](std::uint8_t type, std::uint16_t length) {
    site_record(type, length);
  });
  if (site_unseen_) site_sent(count);
}

TunnelTraffic::Waiting TunnelTraffic::waiting() const {
  if (browser_ended_) return Waiting::none;
  if (kind_ == Kind::tls && !browser_handshake_over_) return Waiting::request;
  if (!awaiting_answer_) return Waiting::none;
  if (site_bytes_ == 0 && (ticket_run_bytes_ == 0 || tickets_.sure())) return Waiting::request;
  return Waiting::untold;
}

void TunnelTraffic::browser_record(std::uint8_t type) {
  if (browser_handshake_over_) {
    if (type == kApplicationData) application_data();  // not its alerts
    return;
  }
  switch (type) {
    case kChangeCipherSpec: sent_change_cipher_spec_ = true; break;
    case kHandshake:
      if (!sent_change_cipher_spec_) {
        browser_key_exchange_ = browser_key_exchange_ || site_spoke_;
      } else {
        // Its Finished under TLS 1.2; otherwise its second ClientHello,
        // after the site's HelloRetryRequest.
        browser_handshake_over_ = browser_key_exchange_ || site_finished_;
      }
      break;
    // TLS 1.3: the browser's first protected record is its Finished, unless
    // it comes before the site has answered at all (early data).
    case kApplicationData:
      if (site_spoke_) {
        browser_handshake_over_ = true;
        tls13_ = true;
      } else {
        application_data();
      }
      break;
    default: break;  // an alert: the browser's end follows
  }
}

void TunnelTraffic::site_record(std::uint8_t type, std::uint16_t length) {
  if (type == kChangeCipherSpec) site_change_cipher_spec_ = true;
  if (type == kHandshake && site_change_cipher_spec_) site_finished_ = true;
  // The site's handshake, the TLS 1.2 handshake's tail and alerts answer
  // nothing, nor does what the site protects before the browser's handshake
  // is over (the rest of its own).
  if (type != kApplicationData || !browser_handshake_over_) return;
  if (tls13_ && tickets_.joins(length)) {
    if (awaiting_answer_) ticket_run_bytes_ += 5 + std::uint64_t{length};
    return;
  }
  site_sent(5 + std::uint64_t{length});
}

void TunnelTraffic::application_data() {
  tickets_.browser_sent();
  awaiting_answer_ = true;
  site_bytes_ = 0;
  ticket_run_bytes_ = 0;
}

void TunnelTraffic::site_sent(std::uint64_t bytes) {
  if (!awaiting_answer_) return;
  site_bytes_ += bytes;
  if (site_bytes_ > (kind_ == Kind::tls ? kUnansweringBytes : 0)) awaiting_answer_ = false;
}

bool TunnelTraffic::TicketRun::joins(std::uint16_t length) {
  if (over_) return false;
  if (length >= kFullRecord || (length_ && *length_ != length)) {
    over_ = true;
    return false;
  }
  length_ = length;
  ++records_;
  return true;
}

void TunnelTraffic::TicketRun::browser_sent() {
  if (over_) return;
  if (!browser_place_) {
    browser_place_ = records_;
  } else if (*browser_place_ != records_) {
    crossed_ = true;
  }
}

}  // namespace runtime_engine::proxy
