// The headless cookie session: a browser on the profile with only its
// DevTools endpoint, driven over a WebSocket (the only place Beast is used)
// to read or write the cookie store.
#include <functional>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>

#include "common/files.hpp"
#include "common/json_read.hpp"
#include "common/json_write.hpp"
#include "runtime-engine/cookies/cookies.hpp"
#include "runtime-engine/registry/registry.hpp"

namespace runtime_engine::cookies {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace fs = std::filesystem;
using nlohmann::json;
using tcp = asio::ip::tcp;
using JsonResult = std::expected<json, RuntimeError>;

namespace {

constexpr std::chrono::seconds kSessionLimit{30};
constexpr std::chrono::seconds kCloseWait{10};
constexpr std::chrono::milliseconds kEndpointPoll{50};

RuntimeError failure(std::string text) { return RuntimeError::cookie_sync_failed(std::move(text)); }
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// One DevTools connection with strictly sequential calls.
class Cdp {
 public:
  explicit Cdp(websocket::stream<tcp::socket> socket) : socket_(std::move(socket)) {}

  Task<JsonResult> call(std::string_view method, const json& params) {
    const std::uint64_t id = ++next_id_;
    nlohmann::ordered_json request = nlohmann::ordered_json::object();
    request["id"] = id;
    request["method"] = method;
    request["params"] = params;
    const std::string text = common::json::write_compact(request);
    socket_.text(true);
    auto [send_error, sent] = co_await socket_.async_write(asio::buffer(text), kTuple);
    if (send_error) co_return std::unexpected(failure(fmt_error(method, send_error.message())));
    for (;;) {
      beast::flat_buffer buffer;
      auto [read_error, read] = co_await socket_.async_read(buffer, kTuple);
      if (read_error == websocket::error::closed || read_error == asio::error::eof)
        co_return std::unexpected(failure(fmt_error(method, "browser closed the debugging connection")));
      if (read_error) co_return std::unexpected(failure(fmt_error(method, read_error.message())));
      if (!socket_.got_text()) continue;
      json answer = json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
      if (answer.is_discarded() || !answer.is_object()) continue;
      auto answer_id = answer.find("id");
      if (answer_id == answer.end() || !answer_id->is_number_unsigned() || answer_id->get<std::uint64_t>() != id)
        continue;
      if (auto error = answer.find("error"); error != answer.end())
        co_return std::unexpected(failure(fmt_error(method, common::json::write_compact(*error))));
      auto result = answer.find("result");
      co_return result == answer.end() ? json(nullptr) : *result;
    }
  }

 private:
  static std::string fmt_error(std::string_view method, std::string_view text) {
    return std::string(method) + ": " + std::string(text);
  }
  websocket::stream<tcp::socket> socket_;
  std::uint64_t next_id_ = 0;
};

using Exchange = std::function<Task<JsonResult>(Cdp&)>;

struct Endpoint {
  std::string port_text;
  std::uint16_t port = 0;
  std::string path;
};

// The DevTools address once "DevToolsActivePort" holds a port line and a
// "/devtools/browser/" line.
std::optional<Endpoint> read_endpoint(const fs::path& file) {
  auto text = common::files::read_file(file);
  if (!text) return std::nullopt;
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text->size()) {
    std::size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    std::string line = text->substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  if (lines.size() < 2 || !lines[1].starts_with("/devtools/browser/")) return std::nullopt;
  std::string_view digits = lines[0];
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  const unsigned long value = std::stoul(std::string(digits));
  if (value > 65535) return std::nullopt;
  return Endpoint{lines[0], static_cast<std::uint16_t>(value), lines[1]};
}

Task<std::expected<Endpoint, RuntimeError>> wait_for_endpoint(const fs::path& profile, ChildProcess& child) {
  for (;;) {
    if (auto endpoint = read_endpoint(profile / "DevToolsActivePort")) co_return *endpoint;
    ChildPoll polled = child.poll();
    if (auto* ended = std::get_if<ChildEnded>(&polled))
      co_return std::unexpected(failure("headless browser exited with " + ended->status.text()));
    co_await sleep_for(kEndpointPoll);
  }
}

// Finds the endpoint, connects and runs the exchange.
Task<JsonResult> headless(const fs::path& profile, ChildProcess& child, const Exchange& exchange) {
  auto endpoint = co_await wait_for_endpoint(profile, child);
  if (!endpoint) co_return std::unexpected(endpoint.error());
  auto executor = co_await asio::this_coro::executor;
  websocket::stream<tcp::socket> socket(executor);
  const tcp::endpoint address(asio::ip::make_address_v4("127.0.0.1"), endpoint->port);
  auto [connect_error] = co_await socket.next_layer().async_connect(address, kTuple);
  if (connect_error) co_return std::unexpected(failure("debugging connection: " + connect_error.message()));
  const std::string host = "127.0.0.1:" + endpoint->port_text;
  auto [handshake_error] = co_await socket.async_handshake(host, endpoint->path, kTuple);
  if (handshake_error) co_return std::unexpected(failure("debugging connection: " + handshake_error.message()));
  Cdp cdp(std::move(socket));
  auto pending = exchange(cdp);
  auto result = co_await std::move(pending);
  co_return result;
}

Task<JsonResult> limited(const fs::path& profile, ChildProcess& child, const Exchange& exchange) {
  using namespace asio::experimental::awaitable_operators;
  auto executor = co_await asio::this_coro::executor;
  asio::steady_timer limit(executor, kSessionLimit);
  auto work = headless(profile, child, exchange);
  auto expiry = limit.async_wait(kTuple);
  auto race = std::move(work) || std::move(expiry);
  auto outcome = co_await std::move(race);
  if (outcome.index() == 0) co_return std::get<0>(std::move(outcome));
  co_return std::unexpected(failure("headless browser timed out"));
}

// The session frame: a fresh browser on the profile, the exchange under the
// time limit, then the browser's end (killed after the close wait).
Task<JsonResult> run_session(const BrowserLauncher& launcher, const browser_protocol::StartAccountRequest& request,
                             const Exchange& exchange) {
  const fs::path profile = request.user_data_path;
  std::error_code ignored;
  fs::remove(profile / "DevToolsActivePort", ignored);
  auto command = launcher.headless_command(request);
  if (!command) co_return std::unexpected(command.error());
  auto child = command->spawn();
  if (!child) co_return std::unexpected(failure("headless browser: " + common::files::error_text(child.error())));
  auto result = co_await limited(profile, *child, exchange);
  auto ended = co_await child->wait_for(kCloseWait);
  if (!ended || !*ended) co_await kill_and_reap(*child);
  co_return result;
}

Task<JsonResult> close_browser(Cdp& cdp) {
  const json no_params = json::object();
  (void)co_await cdp.call("Browser.close", no_params);
  co_return json(nullptr);
}

Task<JsonResult> export_exchange(Cdp& cdp) {
  const json no_params = json::object();
  auto answer = co_await cdp.call("Storage.getCookies", no_params);
  JsonResult exported = std::move(answer);
  if (exported) {
    auto cookies = exported->is_object() ? exported->find("cookies") : exported->end();
    if (!exported->is_object() || cookies == exported->end() || !cookies->is_array()) {
      exported = std::unexpected(failure("Storage.getCookies returned no cookies"));
    } else {
      exported = json(*cookies);
    }
  }
  co_await close_browser(cdp);
  co_return exported;
}

Task<JsonResult> import_exchange(Cdp& cdp, const json& params) {
  json batch = json::object();
  batch["cookies"] = params;
  auto whole = co_await cdp.call("Storage.setCookies", batch);
  if (!whole) {
    for (const auto& param : params) {
      json single = json::object();
      single["cookies"] = json::array({param});
      (void)co_await cdp.call("Storage.setCookies", single);
    }
  }
  co_await close_browser(cdp);
  co_return json(nullptr);
}

}  // namespace

Task<Outcome> import(const BrowserLauncher& launcher, const browser_protocol::StartAccountRequest& request) {
  const fs::path profile = request.user_data_path;
  auto bytes = common::files::read_file(profile / kSnapshotFileName);
  if (!bytes) co_return Outcome{};
  if (store_written_here(profile)) co_return Outcome{};
  auto document = common::json::parse_text(*bytes);
  if (!document) co_return std::unexpected(failure(document.error()));
  auto stored = document->is_object() ? document->find("cookies") : document->end();
  if (!document->is_object() || stored == document->end() || !stored->is_array())
    co_return std::unexpected(failure("cookie snapshot is invalid"));
  json params = json::array();
  for (const auto& cookie : *stored) {
    if (auto param = cookie_param(cookie)) params.push_back(std::move(*param));
  }
  for (const char* database : {"Default/Cookies", "Default/Cookies-journal", "Default/Network/Cookies",
                               "Default/Network/Cookies-journal"}) {
    std::error_code error;
    fs::remove(profile / database, error);
    if (error && error != std::errc::no_such_file_or_directory)
      co_return std::unexpected(failure(common::files::error_text(error)));
  }
  const Exchange exchange = [&params](Cdp& cdp) { return import_exchange(cdp, params); };
  auto session = co_await run_session(launcher, request, exchange);
  if (!session) co_return std::unexpected(session.error());
  co_return write_state(profile);
}

Task<Outcome> export_cookies(const BrowserLauncher& launcher, const browser_protocol::StartAccountRequest& request) {
  const fs::path profile = request.user_data_path;
  const Exchange exchange = [](Cdp& cdp) { return export_exchange(cdp); };
  auto session = co_await run_session(launcher, request, exchange);
  if (!session) co_return std::unexpected(session.error());
  json document = json::object();
  document["cookies"] = std::move(*session);
  document["version"] = 1;
  if (auto written = write_private(profile / kSnapshotFileName, common::json::write_compact(document)); !written)
    co_return std::unexpected(written.error());
  co_return write_state(profile);
}

}  // namespace runtime_engine::cookies
