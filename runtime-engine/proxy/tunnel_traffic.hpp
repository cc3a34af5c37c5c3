// What the gateway can tell of the requests inside an open tunnel without
// reading them: whether one of the browser's may still wait for its answer.
// No sockets; the bytes are only looked at as they pass.
//
// A tunnel carries TLS (HTTPS, secure WebSockets) or plain bytes (WebSockets).
// TLS records show their type and length in clear, which tells the browser's
// handshake from its application data; after the handshake only the sizes and
// directions of the bytes show.
//
// The browser's application data may be a request: from then on the tunnel
// holds one until the site has answered, that is until the site has sent
// more than what comes back without any answer. Over TLS that is a few
// hundred bytes: the session tickets a TLS 1.3 site sends once the browser's
// handshake ends (after the browser's first request, which follows its
// Finished at once), the tail of a TLS 1.2 handshake (which Chromium's False
// Start sends its request ahead of), and HTTP/2's acknowledgements (SETTINGS,
// WINDOW_UPDATE, PING). An answer no larger than these is not told from them:
// its tunnel goes on holding a request until a larger answer or its end,
// which keeps a request rather than risk losing one. Plain bytes have no such
// traffic: any byte of the site answers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace runtime_engine::proxy {

class TunnelTraffic {
 public:
  // Bytes the browser sent into the tunnel: `seen` holds them when they
  // passed through the program, and is empty when only their `count` is known
  // (a bulk transfer spliced through the kernel).
  void from_browser(std::string_view seen, std::uint64_t count);
  // Bytes the site sent towards the browser.
  void from_site(std::uint64_t count);
  // The browser has ended its sending side: nobody is left to read an
  // answer but a client that half-closes, which browsers never do.
  void browser_ended() { browser_ended_ = true; }

  // The browser has sent nothing into the tunnel (a connection made ahead of
  // need, before any handshake).
  bool untouched() const { return stream_ == Stream::unknown; }
  // A request of the browser may wait inside: its TLS handshake is under way
  // (the connection is being made for one), or its application data has not
  // been answered.
  bool holds_request() const;

 private:
  enum class Stream {
    unknown,    // nothing from the browser yet
    handshake,  // the browser's TLS records before its handshake's end
    open,       // every later byte is the browser's application data
  };

  // The browser's TLS records, read up to the end of its handshake.
  void read_handshake(std::string_view bytes);
  // The record whose header was just read; whether the browser's handshake
  // ends with it.
  bool ends_handshake(std::uint8_t type);
  void application_data();

  Stream stream_ = Stream::unknown;
  bool tls_ = false;
  // The record being read: its header's bytes so far, then its body's bytes
  // still to come.
  std::array<std::uint8_t, 5> header_{};
  std::size_t header_held_ = 0;
  std::uint64_t body_left_ = 0;
  bool last_record_of_handshake_ = false;
  // The browser's ChangeCipherSpec has been read: under TLS 1.2 its next
  // handshake record is its Finished.
  bool sent_change_cipher_spec_ = false;
  // The site has sent something: a type-23 record of the browser before it
  // is early data (TLS 1.3's zero round trip), a request.
  bool site_spoke_ = false;
  bool awaiting_answer_ = false;
  bool answered_once_ = false;
  bool browser_ended_ = false;
  // The site's bytes since the browser's last application data.
  std::uint64_t site_bytes_ = 0;
};

}  // namespace runtime_engine::proxy
