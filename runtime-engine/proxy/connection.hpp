// One browser connection of a gateway: its head, the way through the
// upstream, and the relay. Runs on the gateway's own event loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "runtime-engine/proxy/tunnel_traffic.hpp"
#include "runtime-engine/proxy/upstream.hpp"

namespace runtime_engine::proxy {

// The two ends of one browser connection. Touched only on the gateway's event
// loop; `close` ends both at once.
struct Connection {
  explicit Connection(tcp::socket browser) : browser(std::move(browser)) {}

  // Where the connection stands between the browser's requests.
  enum class Phase {
    awaiting_request,  // no byte of a request read yet
    in_exchange,       // a request under way (its head, its way upstream, its answer)
    tunnel,            // the browser was told its tunnel is open; its requests inside are not seen
    answered,          // the answer was sent whole; only the browser's close is awaited
  };

  ByteStream browser;
  std::optional<ByteStream> upstream;
  bool closed = false;
  Phase phase = Phase::awaiting_request;
  // What has passed through the tunnel (with `Phase::tunnel`): whether a
  // request of the browser may wait inside.
  TunnelTraffic traffic;
  // The browser's bytes read when it was told its tunnel is open (none when
  // the kernel does not tell): any that arrive after are the tunnel's.
  std::optional<std::uint64_t> read_before_tunnel;
  // Bytes of the upstream's final answer to a plain request have been written
  // to the browser: a failure from then on can only close the connection.
  bool answering = false;
  // The request's chunked body broke its framing after its head had gone
  // upstream: its failure is the browser's (400), not the upstream's (502).
  bool unreadable_body = false;

  // The browser has just been told its tunnel is open.
  void tunnel_opened();

  void close() {
    closed = true;
    browser.close();
    if (upstream) upstream->close();
  }

  // `close` for a browser that left: its upstream connection is cut off, so
  // that an upstream proxy that has its request ends it too.
  void abandon() {
    closed = true;
    browser.close();
    if (upstream) upstream->abort();
  }
};

// Serves one browser connection to its end. A connection that has not sent
// its whole request head within `head_limit` is closed (so idle or dripping
// connections cannot hold the gateway's descriptors). A plain request whose
// body framing a server must refuse is answered 400 and goes nowhere; so is
// one whose chunked body the gateway cannot follow, from the bytes that break
// its framing on (what went upstream before them is cut off with the
// upstream connection); failures after the head answer the browser with the
// 502 reply at once (unless part of an answer reached it already: then its
// connection just closes); nothing is reported.
//
// From its head until its answer has been relayed whole (or, for a CONNECT,
// until the tunnel is open), a request is given up at once, without a reply,
// when its browser closes or resets the connection or ends its sending side
// (browsers never half-close; a client that does is taken to have left): a
// browser that leaves a page whose site does not answer never leaves a
// request holding a place. A request whose browser has left before it went
// upstream is not sent on; one that went is cut off with its upstream
// connection (reset, so that an upstream proxy ends it too where it can).
// Bytes the browser sends meanwhile (a next request) are left unread. Inside
// an open tunnel, the end of one side only ends that direction.
//
// After the head, the relay has no time limits, by design: once the way upstream is open, a
// tunnel or an answer lasts as long as its two ends keep it open, however long
// it idles (long polls, WebSockets, downloads), and ends only when one of them
// closes or fails.
asio::awaitable<void> serve(std::shared_ptr<Connection> connection, std::shared_ptr<const Upstream> upstream,
                            std::chrono::milliseconds head_limit);

// Answers a connection the gateway has no place for "503 Service Unavailable"
// with "Retry-After: 1" and closes it, reading what the browser sends
// meanwhile, so that it gets the answer and not a reset.
asio::awaitable<void> refuse(std::shared_ptr<Connection> connection);

}  // namespace runtime_engine::proxy
