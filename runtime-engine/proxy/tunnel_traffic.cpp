#include "runtime-engine/proxy/tunnel_traffic.hpp"

#include <algorithm>

namespace runtime_engine::proxy {

namespace {

constexpr std::uint8_t kChangeCipherSpec = 20;
constexpr std::uint8_t kAlert = 21;
constexpr std::uint8_t kHandshake = 22;
constexpr std::uint8_t kApplicationData = 23;
// The longest record body: 2^14 bytes and what TLS 1.2 lets protection add.
constexpr std::uint64_t kLongestRecord = (1u << 14) + 2048;
// What a TLS site may send after a request without answering it. After the
// first request: its session tickets (OpenSSL sends two of about 290 bytes)
// or the tail of its TLS 1.2 handshake (about 250), and HTTP/2's settings
// and their acknowledgement; a few times that. After later ones: HTTP/2's
// acknowledgements, records of 26 to 40 bytes.
constexpr std::uint64_t kFirstUnansweringBytes = 2048;
constexpr std::uint64_t kLaterUnansweringBytes = 256;

}  // namespace

void TunnelTraffic::from_browser(std::string_view seen, std::uint64_t count) {
  if (count == 0) return;
  if (stream_ == Stream::unknown) {
    tls_ = !seen.empty() && static_cast<std::uint8_t>(seen.front()) == kHandshake;
    stream_ = tls_ ? Stream::handshake : Stream::open;
  }
  if (stream_ == Stream::handshake && !seen.empty()) {
    read_handshake(seen);
    return;
  }
  // Bytes of a handshake that passed unseen are taken for a request.
  stream_ = Stream::open;
  application_data();
}

void TunnelTraffic::from_site(std::uint64_t count) {
  site_spoke_ = true;
  // Until the browser's handshake ends, the site's bytes are its handshake.
  if (!awaiting_answer_ || stream_ == Stream::handshake) return;
  site_bytes_ += count;
  std::uint64_t unanswering = 0;
  if (tls_) unanswering = answered_once_ ? kLaterUnansweringBytes : kFirstUnansweringBytes;
  if (site_bytes_ > unanswering) {
    awaiting_answer_ = false;
    answered_once_ = true;
  }
}

bool TunnelTraffic::holds_request() const {
  return !browser_ended_ && (stream_ == Stream::handshake || awaiting_answer_);
}

void TunnelTraffic::application_data() {
  awaiting_answer_ = true;
  site_bytes_ = 0;
}

bool TunnelTraffic::ends_handshake(std::uint8_t type) {
  switch (type) {
    case kChangeCipherSpec: sent_change_cipher_spec_ = true; return false;
    // TLS 1.2: the Finished, the one handshake record after the browser's
    // ChangeCipherSpec. (TLS 1.3 sends a second ClientHello after it when
    // the site asks for one: the records after it then count as requests.)
    case kHandshake: return sent_change_cipher_spec_;
    // TLS 1.3: the browser's first protected record is its Finished, unless
    // it comes before the site has answered at all (early data).
    case kApplicationData:
      if (site_spoke_) return true;
      application_data();
      return false;
    case kAlert: return false;  // the browser's end follows
    default: return false;
  }
}

void TunnelTraffic::read_handshake(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (header_held_ < header_.size()) {
      header_[header_held_++] = static_cast<std::uint8_t>(bytes[at++]);
      if (header_held_ < header_.size()) continue;
      const std::uint8_t type = header_[0];
      body_left_ = (std::uint64_t{header_[3]} << 8) | header_[4];
      if (type < kChangeCipherSpec || type > kApplicationData || header_[1] != 3 || body_left_ > kLongestRecord) {
        // No TLS as clients write it: every byte may be a request.
        stream_ = Stream::open;
        application_data();
        return;
      }
      last_record_of_handshake_ = ends_handshake(type);
    }
    const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(body_left_, bytes.size() - at));
    at += taken;
    body_left_ -= taken;
    if (body_left_ > 0) return;
    header_held_ = 0;
    if (last_record_of_handshake_) {
      stream_ = Stream::open;
      if (at < bytes.size()) application_data();
      return;
    }
  }
}

}  // namespace runtime_engine::proxy
