// A browser's request head as the proxy gateway reads it: collected up to its
// end, then its request line, the CONNECT authority or the absolute target,
// the body framing (with the end of a chunked body that came with the head)
// and the rewritten head that goes upstream.
#include <cstdint>
#include <exception>
#include <string_view>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "fuzz/peer_bytes.hpp"
#include "runtime-engine/proxy/chunked_body.hpp"
#include "runtime-engine/proxy/head.hpp"
#include "runtime-engine/proxy/upstream.hpp"

namespace {

namespace asio = boost::asio;
namespace proxy = runtime_engine::proxy;

void look_at(std::string head) {
  const auto end = proxy::header_end(head);
  if (!end) return;
  const std::string_view header_text = std::string_view(head).substr(0, *end);
  (void)proxy::is_utf8(header_text);
  if (auto length = proxy::body_length(header_text); length && length->kind == proxy::BodyLength::Kind::chunked) {
    // In small pieces, as reads may split it anywhere.
    proxy::ChunkedBodyEnd chunks;
    const std::string_view body = std::string_view(head).substr(*end);
    for (std::size_t at = 0; at < body.size() && !chunks.feed(body.substr(at, 7)); at += 7) {
    }
  }
  const auto line = proxy::request_line(header_text);
  if (line) {
    if (proxy::is_connect(line->method)) {
      (void)proxy::split_authority(line->target, 443);
    } else if (auto origin = proxy::absolute_target(line->target)) {
      const std::string new_line = std::string(line->method) + " " + origin->target + " " + std::string(line->version);
      (void)proxy::closing_head(header_text, proxy::HopHeaders::request, new_line);
    }
  }
  (void)proxy::without_hop_headers(header_text, proxy::HopHeaders::answer);
  std::string forwarded = proxy::closing_head(header_text, proxy::HopHeaders::request);
  proxy::add_proxy_authorization(forwarded, {"user", "pass:word"});
  proxy::add_proxy_authorization(head, {"", ""});
}

asio::awaitable<void> read_head(asio::ip::tcp::socket& socket) {
  proxy::ByteStream browser(std::move(socket));
  auto head = co_await proxy::read_headers(browser);
  if (head) look_at(std::move(*head));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > fuzz::kMaxFedBytes) return 0;
  asio::io_context io;
  fuzz::PeerBytes peer(io, std::string_view(reinterpret_cast<const char*>(data), size));
  asio::co_spawn(io, read_head(peer.socket()), [](const std::exception_ptr& failure) {
    if (failure) std::rethrow_exception(failure);  // an exception is a finding too
  });
  io.run();
  return 0;
}
