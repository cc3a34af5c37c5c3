// The headless cookie session: a browser on the profile with only its
// DevTools endpoint, reached over a socket pair that only this program holds
// (the browser reads requests on its descriptor 3 and writes answers on 4,
// each message a JSON text ended by a NUL byte), to read or write the cookie
// store. No port and no "DevToolsActivePort" file: no other local process can
// talk to this browser.
#include <sys/socket.h>

#include <functional>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "common/io/files.hpp"
#include "common/json/json_read.hpp"
#include "common/json/json_write.hpp"
#include "runtime-engine/browser/process_stop.hpp"
#include "runtime-engine/cookies/cache_folder.hpp"
#include "runtime-engine/cookies/cookies.hpp"

namespace runtime_engine::cookies {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using nlohmann::json;
using Channel = asio::local::stream_protocol::socket;
using JsonResult = std::expected<json, RuntimeError>;

namespace {

constexpr std::chrono::seconds kSessionLimit{30};
constexpr std::chrono::seconds kCloseWait{10};
// How long a browser that closed the channel before any answer is given to
// end, so that its exit status can be reported.
constexpr std::chrono::seconds kExitReportWait{2};
// How long what is left of the browser's process group has to end.
constexpr std::chrono::seconds kHelpersEnd{2};

RuntimeError failure(std::string text) { return RuntimeError::cookie_sync_failed(std::move(text)); }
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// One DevTools channel with strictly sequential calls.
class Cdp {
 public:
  explicit Cdp(Channel channel) : channel_(std::move(channel)) {}

  // Whether the browser has sent any message at all.
  bool heard_from_browser() const { return heard_; }

  Task<JsonResult> call(std::string_view method, const json& params) {
    const std::uint64_t id = ++next_id_;
    nlohmann::ordered_json request = nlohmann::ordered_json::object();
    request["id"] = id;
    request["method"] = method;
    request["params"] = params;
    std::string text = common::json::write_compact(request);
    text.push_back('\0');
    auto [send_error, sent] = co_await asio::async_write(channel_, asio::buffer(text), kTuple);
    if (send_error == asio::error::broken_pipe || send_error == asio::error::connection_reset)
      co_return std::unexpected(failure(fmt_error(method, "browser closed the debugging connection")));
    if (send_error) co_return std::unexpected(failure(fmt_error(method, send_error.message())));
    for (;;) {
      auto [read_error, length] =
          co_await asio::async_read_until(channel_, asio::dynamic_buffer(pending_), '\0', kTuple);
      if (read_error == asio::error::eof || read_error == asio::error::connection_reset)
        co_return std::unexpected(failure(fmt_error(method, "browser closed the debugging connection")));
      if (read_error) co_return std::unexpected(failure(fmt_error(method, read_error.message())));
      heard_ = true;
      json answer = json::parse(std::string_view(pending_).substr(0, length - 1), nullptr, false);
      pending_.erase(0, length);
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
  Channel channel_;
  std::string pending_;  // bytes read past the last whole message
  std::uint64_t next_id_ = 0;
  bool heard_ = false;
};

using Exchange = std::function<Task<JsonResult>(Cdp&)>;

// Runs the exchange. A browser that never sent anything did not serve the
// channel at all, whatever the exchange made of that: the session fails, with
// the browser's exit status when it has ended.
Task<JsonResult> headless(Channel channel, ChildProcess& child, const Exchange& exchange) {
  Cdp cdp(std::move(channel));
  auto pending = exchange(cdp);
  auto result = co_await std::move(pending);
  if (cdp.heard_from_browser()) co_return result;
  auto ended = co_await child.wait_for(kExitReportWait);
  if (ended && *ended) co_return std::unexpected(failure("headless browser exited with " + (*ended)->text()));
  if (!result) co_return result;
  co_return std::unexpected(failure("debugging connection: browser closed the debugging connection"));
}

Task<JsonResult> limited(Channel channel, ChildProcess& child, const Exchange& exchange) {
  using namespace asio::experimental::awaitable_operators;
  auto executor = co_await asio::this_coro::executor;
  asio::steady_timer limit(executor, kSessionLimit);
  auto work = headless(std::move(channel), child, exchange);
  auto expiry = limit.async_wait(kTuple);
  auto race = std::move(work) || std::move(expiry);
  auto outcome = co_await std::move(race);
  if (outcome.index() == 0) co_return std::get<0>(std::move(outcome));
  co_return std::unexpected(failure("headless browser timed out"));
}

// The session frame: a fresh browser on the profile, the exchange under the
// time limit, then the browser's end (killed after the close wait) and that of
// its helpers.
Task<JsonResult> run_session(const BrowserLauncher& launcher, std::expected<ProcessCommand, RuntimeError> command,
                             const Exchange& exchange) {
  if (!command) co_return std::unexpected(command.error());
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    co_return std::unexpected(
        failure("headless browser: " + common::files::error_text({errno, std::generic_category()})));
  common::files::Descriptor ours(ends[0]);
  common::files::Descriptor browsers(ends[1]);
  // The browser's descriptors 3 (requests in) and 4 (answers out) are both its
  // end of the pair.
  command->pass_descriptor(browsers.get()).pass_descriptor(browsers.get());
  auto child = launcher.spawn(*command);
  browsers = common::files::Descriptor();
  if (!child) co_return std::unexpected(failure("headless browser: " + common::files::error_text(child.error())));
  auto executor = co_await asio::this_coro::executor;
  Channel channel(executor, asio::local::stream_protocol(), ours.release());
  auto result = co_await limited(std::move(channel), *child, exchange);
  auto ended = co_await child->wait_for(kCloseWait);
  if (!ended || !*ended) co_await kill_and_reap(*child);
  // A browser that quits may leave helpers behind for a while, and they may
  // go on writing into the profile, which the caller packs or starts the
  // account's browser on next.
  (void)co_await end_process_group(child->pid(), kHelpersEnd);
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

namespace {

// The import itself; the mark stands from before the databases go until the
// caller clears it.
Task<Outcome> import_snapshot(const BrowserLauncher& launcher, const browser_protocol::StartAccountRequest& request) {
  const fs::path profile = request.user_data_path;
  auto bytes = common::files::read_file(profile / kSnapshotFileName);
  if (!bytes) co_return Outcome{};
  if (store_written_here(profile)) co_return Outcome{};
  auto read = snapshot_params(*bytes);
  if (!read) co_return std::unexpected(failure(read.error()));
  json params = std::move(*read);
  // On disk before the first database goes: a kill or a power loss from here
  // on leaves databases that hold part of the snapshot at most.
  if (auto marked = mark_import(profile); !marked) co_return marked;
  for (const char* database :
       {"Default/Cookies", "Default/Cookies-journal", "Default/Network/Cookies", "Default/Network/Cookies-journal"}) {
    std::error_code error;
    fs::remove(profile / database, error);
    if (error && error != std::errc::no_such_file_or_directory)
      co_return std::unexpected(failure(common::files::error_text(error)));
  }
  const Exchange exchange = [&params](Cdp& cdp) { return import_exchange(cdp, params); };
  auto session = co_await run_session(launcher, launcher.headless_command(request), exchange);
  if (!session) co_return std::unexpected(session.error());
  co_return write_state(profile);
}

}  // namespace

Task<Outcome> import(const BrowserLauncher& launcher, const browser_protocol::StartAccountRequest& request) {
  auto imported = co_await import_snapshot(launcher, request);
  auto cleared = clear_import_mark(request.user_data_path);
  if (imported && !cleared) co_return cleared;
  co_return imported;
}

namespace {

// The export through a session of `command` on `profile`.
Task<Outcome> export_through(const BrowserLauncher& launcher, std::expected<ProcessCommand, RuntimeError> command,
                             const fs::path& profile) {
  const Exchange exchange = [](Cdp& cdp) { return export_exchange(cdp); };
  auto session = co_await run_session(launcher, std::move(command), exchange);
  if (!session) co_return std::unexpected(session.error());
  json document = json::object();
  document["cookies"] = std::move(*session);
  document["version"] = 1;
  if (auto written = write_private(profile / kSnapshotFileName, common::json::write_compact(document)); !written)
    co_return std::unexpected(written.error());
  co_return write_state(profile);
}

}  // namespace

Task<Outcome> export_cookies(const BrowserLauncher& launcher, const browser_protocol::StartAccountRequest& request) {
  co_return co_await export_through(launcher, launcher.headless_command(request), request.user_data_path);
}

Task<Outcome> export_leftover_cookies(const BrowserLauncher& launcher, const fs::path& profile,
                                      std::optional<std::string> cache_path) {
  co_return co_await export_through(launcher, launcher.leftover_cookie_command(profile, cache_path), profile);
}

Task<Outcome> export_stored_cookies(const BrowserLauncher& launcher, const fs::path& profile) {
  auto cache = SessionCacheFolder::create();
  if (!cache) co_return std::unexpected(failure("headless browser: " + cache.error()));
  co_return co_await export_through(launcher, launcher.leftover_cookie_command(profile, cache->path().string()),
                                    profile);
}

}  // namespace runtime_engine::cookies
