// Lines from an automation extension as the bridge reads them: split at
// newlines (a hello-sized limit on the first, none after), checked for UTF-8,
// parsed, looked at for their kind and session, media requests turned into
// service addresses, and every message written back in line form.
#include <cstdint>
#include <exception>
#include <limits>
#include <string_view>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "automation-bridge/lib/line_reader.hpp"
#include "automation-bridge/lib/messages.hpp"
#include "automation-bridge/media/media_query.hpp"
#include "common/json/json_fast.hpp"
#include "fuzz/peer_bytes.hpp"

namespace {

namespace asio = boost::asio;

const common::url::Url& service_base() {
  static const auto base = *common::url::parse("http://127.0.0.1:9/api/v1/");
  return base;
}

void look_at(const nlohmann::json& message) {
  (void)automation_bridge::member_is(message, "kind", "hello");
  (void)automation_bridge::text_member(message, "nonce");
  (void)automation_bridge::member_is(message, "sessionId", "00000000-0000-4000-8000-000000000000");
  if (automation_bridge::member_is(message, "kind", "mediaRequest")) {
    const auto request = message.find("request");
    (void)automation_bridge::media_endpoint(service_base(), request == message.end() ? message : *request);
  }
  (void)automation_bridge::media_endpoint(service_base(), message);
  (void)automation_bridge::line_of(message);
}

asio::awaitable<void> read_all(automation_bridge::LineReader& reader) {
  for (std::size_t limit = 64 * 1024;; limit = std::numeric_limits<std::size_t>::max()) {
    auto line = co_await reader.next(limit);
    if (!line || !*line) co_return;
    auto message = common::json::parse_fast(**line);
    if (message) look_at(*message);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > fuzz::kMaxFedBytes) return 0;
  asio::io_context io;
  fuzz::PeerBytes peer(io, std::string_view(reinterpret_cast<const char*>(data), size));
  automation_bridge::LineReader reader(peer.socket());
  asio::co_spawn(io, read_all(reader), [](const std::exception_ptr& failure) {
    if (failure) std::rethrow_exception(failure);  // an exception is a finding too
  });
  io.run();
  return 0;
}
