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

bool TunnelTraffic::holds_request() const {
  if (browser_ended_) return false;
  return (kind_ == Kind::tls && !browser_handshake_over_) || awaiting_answer_;
}

void TunnelTraffic::browser_record(std::uint8_t type) {
  if (browser_handshake_over_) {
    if (type == kApplicationData) application_data();  // not its alerts
    return;
  }
  switch (type) {
    case kChangeCipherSpec: sent_change_cipher_spec_ = true; break;
    // TLS 1.2: the Finished, the one handshake record after the browser's
    // ChangeCipherSpec. (TLS 1.3 sends a second ClientHello after it when
    // the site asks for one: the records after it then count as requests.)
    case kHandshake: browser_handshake_over_ = sent_change_cipher_spec_; break;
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
  // The site's handshake, the TLS 1.2 handshake's tail and alerts answer
  // nothing, nor does what the site protects before the browser's handshake
  // is over (the rest of its own).
  if (type != kApplicationData || !browser_handshake_over_) return;
  if (tls13_ && !tickets_over_) {
    if (!ticket_length_ || *ticket_length_ == length) {
      ticket_length_ = length;
      return;
    }
    tickets_over_ = true;
  }
  site_sent(5 + std::uint64_t{length});
}

void TunnelTraffic::application_data() {
  awaiting_answer_ = true;
  site_bytes_ = 0;
}

void TunnelTraffic::site_sent(std::uint64_t bytes) {
  if (!awaiting_answer_) return;
  site_bytes_ += bytes;
  if (site_bytes_ > (kind_ == Kind::tls ? kUnansweringBytes : 0)) awaiting_answer_ = false;
}

}  // namespace runtime_engine::proxy
