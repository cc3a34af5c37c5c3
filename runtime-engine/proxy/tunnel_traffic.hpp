// What the gateway can tell of the requests inside an open tunnel without
// reading them: whether one of the browser's may still wait for its answer.
// No sockets; the bytes are only looked at as they pass.
//
// A tunnel carries TLS (HTTPS, secure WebSockets) or plain bytes (WebSockets).
// TLS records show their type and length in clear, which tells a handshake
// from application data; after the handshake only the lengths and directions
// of the records show.
//
// The browser's handshake is no request. It ends with its Finished: under
// TLS 1.3 its first protected record; under TLS 1.2 the handshake record
// after its ChangeCipherSpec, which follows either its key exchange (a full
// handshake) or the site's own ChangeCipherSpec and Finished (a resumed one).
// A TLS 1.3 browser that its site asks to retry (a HelloRetryRequest: the
// site wants another key exchange group) sends a ChangeCipherSpec and its
// second ClientHello with neither before it: it has sent no key exchange, and
// the site's ChangeCipherSpec after its request is followed by no handshake
// record of its own. Its handshake goes on.
//
// The browser's application data may be a request: from then on the tunnel
// holds one until the site has answered, that is until the site has sent
// more application data than what comes back without any answer. That is,
// after a TLS 1.3 handshake, the session tickets the site sends once the
// browser's handshake ends (after the browser's first request, which follows
// its Finished at once): the first run of the site's records of one length,
// each shorter than a full record; and at any time HTTP/2's settings and
// acknowledgements (SETTINGS, WINDOW_UPDATE, PING), records of 30 to 70
// bytes. The tail of a TLS 1.2 handshake, which Chromium's False Start sends
// its request ahead of, is handshake records. Plain bytes have no such
// traffic: any byte of the site answers.
//
// Where the records cannot tell, the request's answer is untold: an answer no
// larger than a few acknowledgements, or a run of the site's records that
// may be its tickets or its answer (one record, as a site that sends one
// ticket or none at all writes either, or records the browser's requests
// went on between, as equal answers to equal requests come).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace runtime_engine::proxy {

class TunnelTraffic {
 public:
  // Whether a request of the browser may wait inside the tunnel.
  enum class Waiting {
    none,     // no request waits: none was sent, or its answer came
    untold,   // since its request the site sent what may or may not be the answer
    request,  // a request waits: its TLS handshake is under way (the
              // connection is made for one), or the site has sent nothing
              // since that may answer it
  };

  // Bytes the browser sent into the tunnel: `seen` holds them when they
  // passed through the program, and is empty when only their `count` is known
  // (a bulk transfer spliced through the kernel).
  void from_browser(std::string_view seen, std::uint64_t count);
  // Bytes the site sent towards the browser, the same way.
  void from_site(std::string_view seen, std::uint64_t count);
  // The browser has ended its sending side: nobody is left to read an
  // answer but a client that half-closes, which browsers never do.
  void browser_ended() { browser_ended_ = true; }

  // The browser has sent nothing into the tunnel (a connection made ahead of
  // need, before any handshake).
  bool untouched() const { return kind_ == Kind::unknown; }
  Waiting waiting() const;

 private:
  // The TLS records of one direction, read from their headers as their bytes
  // pass.
  class Records {
   public:
    // Tells `on_record(type, length)` of each record whose header `bytes`
    // complete. False, for good, once a header is no TLS record header.
    template <class OnRecord>
    bool read(std::string_view bytes, OnRecord&& on_record);

   private:
    std::array<std::uint8_t, 5> header_{};
    std::size_t header_held_ = 0;
    std::uint64_t body_left_ = 0;
    bool broken_ = false;
  };

  // The site's first run of application records of one length after a
  // TLS 1.3 handshake: its session tickets, if it sends any.
  class TicketRun {
   public:
    // Whether the site's record of `length` may be one of the tickets (it
    // joins the run); the first that may not ends the run.
    bool joins(std::uint16_t length);
    // The browser sent application data.
    void browser_sent();
    // The run is surely tickets: two records or more, which the browser's
    // data met at one place at most (its first request, written as its
    // handshake ends, crossing the tickets on their way).
    bool sure() const { return records_ >= 2 && !crossed_; }

   private:
    std::optional<std::uint16_t> length_;
    std::uint32_t records_ = 0;
    bool over_ = false;
    // How many records of the run had come when the browser first sent.
    std::optional<std::uint32_t> browser_place_;
    bool crossed_ = false;
  };

  enum class Kind { unknown, tls, plain };

  void browser_record(std::uint8_t type);
  void site_record(std::uint8_t type, std::uint16_t length);
  void application_data();
  void site_sent(std::uint64_t bytes);

  Kind kind_ = Kind::unknown;
  Records browser_records_;
  Records site_records_;
  // Bytes of a direction passed unseen: its records can no longer be told apart.
  bool site_unseen_ = false;
  bool browser_handshake_over_ = false;
  bool tls13_ = false;
  // The browser's ChangeCipherSpec has been read: its next handshake record
  // is its Finished (TLS 1.2) or its second ClientHello (TLS 1.3, retried).
  bool sent_change_cipher_spec_ = false;
  // A handshake record of the browser after the site had spoken, before its
  // ChangeCipherSpec: the key exchange of a full TLS 1.2 handshake.
  bool browser_key_exchange_ = false;
  bool site_change_cipher_spec_ = false;
  // A handshake record of the site after its ChangeCipherSpec: its Finished,
  // which ends a resumed TLS 1.2 handshake.
  bool site_finished_ = false;
  // The site has sent something: a type-23 record of the browser before it
  // is early data (TLS 1.3's zero round trip), a request.
  bool site_spoke_ = false;
  TicketRun tickets_;
  bool awaiting_answer_ = false;
  bool browser_ended_ = false;
  // The site's application data since the browser's last: past the run of
  // tickets, and in it.
  std::uint64_t site_bytes_ = 0;
  std::uint64_t ticket_run_bytes_ = 0;
};

template <class OnRecord>
bool TunnelTraffic::Records::read(std::string_view bytes, OnRecord&& on_record) {
  // The longest record body: 2^14 bytes and what TLS 1.2 lets protection add.
  constexpr std::uint64_t kLongestRecord = (1u << 14) + 2048;
  std::size_t at = 0;
  while (!broken_ && at < bytes.size()) {
    if (body_left_ > 0) {
      const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(body_left_, bytes.size() - at));
      at += taken;
      body_left_ -= taken;
      continue;
    }
    header_[header_held_++] = static_cast<std::uint8_t>(bytes[at++]);
    if (header_held_ < header_.size()) continue;
    header_held_ = 0;
    const std::uint8_t type = header_[0];
    const auto length = static_cast<std::uint16_t>((header_[3] << 8) | header_[4]);
    broken_ = type < 20 || type > 23 || header_[1] != 3 || length > kLongestRecord;
    if (broken_) break;
    body_left_ = length;
    on_record(type, length);
  }
  return !broken_;
}

}  // namespace runtime_engine::proxy
