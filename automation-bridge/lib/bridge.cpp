#include "automation-bridge/lib/bridge.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "automation-bridge/lib/discovery.hpp"
#include "automation-bridge/lib/inner.hpp"
#include "automation-bridge/lib/line_limits.hpp"
#include "automation-bridge/lib/messages.hpp"
#include "automation-bridge/lib/upload_asset.hpp"
#include "common/async/listener.hpp"
#include "common/async/own_user_accept.hpp"
#include "common/async/refusal_report.hpp"
#include "common/async/runtime.hpp"
#include "common/io/files.hpp"
#include "common/io/folder_check.hpp"
#include "common/io/paths.hpp"
#include "common/uuid.hpp"

namespace automation_bridge {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// The prefix of the bridge's diagnostics of its connections.
constexpr std::string_view kConnectionDiagnostic = "automation bridge connection: ";

asio::awaitable<void> serve_connection(Bridge bridge, std::shared_ptr<common::net::RefusalReport> refusals,
                                       tcp::socket socket) {
  auto ended = co_await bridge.handle(std::move(socket));
  if (ended) co_return;
  if (ended.error().refused) {
    refusals->refused(ended.error().text);
  } else {
    common::net::report_line(kConnectionDiagnostic, ended.error().text);
  }
}

// Accepts until accepting fails for good (a passing shortage of descriptors
// or buffers is waited out); then the listener is closed and the running
// connections go on. Runs on a strand of the runtime's workers, so that
// another user's connections, each closed unread as it comes after one
// question to the kernel, cost the loop nothing: only the user's own are
// handed to the loop, whose one thread runs every connection's tasks without
// a strand. Each of the two tells its refusals in a report of its own.
asio::awaitable<void> accept_loop(Bridge bridge, tcp::acceptor acceptor, asio::any_io_executor loop,
                                  std::chrono::milliseconds report_interval) {
  const std::string prefix(kConnectionDiagnostic);
  auto foreign =
      std::make_shared<common::net::RefusalReport>(co_await asio::this_coro::executor, prefix, report_interval);
  auto unpaired = std::make_shared<common::net::RefusalReport>(loop, prefix, report_interval);
  common::net::OwnUserAccept accepting(acceptor, [foreign](const std::string& reason) { foreign->refused(reason); });
  for (;;) {
    auto socket = co_await accepting.next(loop);
    if (!socket) break;
    asio::co_spawn(loop, serve_connection(bridge, unpaired, std::move(*socket)), asio::detached);
  }
}

// Takes the entry of a command id out of `pending`, whoever put it there.
void forget_command(Inner& inner, const std::string& command_id) {
  std::lock_guard lock(inner.pending.mutex);
  inner.pending.map.erase(command_id);
}

}  // namespace

std::expected<std::filesystem::path, std::string> Bridge::default_discovery_path() {
  auto folder = common::paths::user_temp_dir();
  if (!folder) return std::unexpected(std::move(folder).error());
  return folder->path / kDiscoveryFileName;
}

asio::awaitable<std::expected<Bridge, std::string>> Bridge::start(common::Runtime& runtime) {
  auto folder = common::paths::user_temp_dir();
  if (!folder) co_return std::unexpected(std::move(folder).error());
  const std::filesystem::path path = folder->path / kDiscoveryFileName;
  // The native host finds the folder by the same rule; the user learns why
  // it is not the usual one.
  if (!folder->passed_over.empty()) {
    const std::string line =
        fmt::format("automation bridge: discovery file in {} ({})\n", folder->path.string(), folder->why());
    [[maybe_unused]] auto ignored = ::write(STDERR_FILENO, line.data(), line.size());
  }
  // Written through the folder as it was checked, now and at every prepare.
  Settings settings;
  settings.discovery_folder = std::make_shared<const common::files::Descriptor>(std::move(folder->handle));
  settings.discovery_path = common::paths::through(*settings.discovery_folder, kDiscoveryFileName);
  auto started = co_await start_with_settings(runtime, std::move(settings));
  if (!started)
    co_return std::unexpected(fmt::format("{} (discovery file {})", started.error().message(), path.string()));
  co_return std::move(*started);
}

asio::awaitable<std::expected<Bridge, std::error_code>> Bridge::start_with_config(
    common::Runtime& runtime, std::filesystem::path discovery_path) {
  Settings settings;
  settings.discovery_path = std::move(discovery_path);
  co_return co_await start_with_settings(runtime, std::move(settings));
}

asio::awaitable<std::expected<Bridge, std::error_code>> Bridge::start_with_settings(common::Runtime& runtime,
                                                                                    Settings settings) {
  asio::any_io_executor ex = runtime.loop().get_executor();
  // Lines go out whole and at once; waiting to coalesce them only delays
  // them. Connections inherit send coalescing off from the listener.
  common::net::ListenOptions options;
  options.no_delay = true;
  auto listening =
      common::net::listen(runtime.executor(), tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0), options);
  if (!listening) co_return std::unexpected(std::error_code(listening.error()));
  tcp::acceptor acceptor = std::move(*listening);
  boost::system::error_code error;
  auto local = acceptor.local_endpoint(error);
  if (error) co_return std::unexpected(std::error_code(error));
  if (auto written = write_discovery(settings.discovery_path, local.port()); !written) {
    co_return std::unexpected(written.error());
  }

  auto inner = std::make_shared<Inner>();
  inner->discovery_path = settings.discovery_path;
  inner->port = local.port();
  inner->settings = std::move(settings);
  inner->unpaired = std::make_unique<UnpairedConnections>(inner->settings.unpaired_limit);
  inner->loop = ex;
  inner->runtime = &runtime;
  Bridge bridge(inner);
  asio::co_spawn(asio::make_strand(runtime.executor()),
                 accept_loop(bridge, std::move(acceptor), ex, inner->settings.refusal_report_interval), asio::detached);
  co_return bridge;
}

std::uint16_t Bridge::port() const { return inner_->port; }

const std::filesystem::path& Bridge::discovery_path() const { return inner_->discovery_path; }

asio::awaitable<std::expected<std::string, std::string>> Bridge::prepare(std::string session_id) {
  if (auto written = write_discovery(inner_->discovery_path, inner_->port); !written) {
    co_return std::unexpected("cannot prepare automation bridge discovery: " +
                              common::files::error_text(written.error()));
  }
  std::string nonce = common::uuid_v4().to_string();
  {
    std::lock_guard lock(inner_->pairings.mutex);
    inner_->pairings.map[nonce] = std::move(session_id);
  }
  co_return nonce;
}

asio::awaitable<std::expected<void, std::string>> Bridge::wait_paired(std::string session_id) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (int check = 0; check < inner_->settings.pairing_checks; ++check) {
    {
      std::lock_guard lock(inner_->sessions.mutex);
      if (inner_->sessions.map.contains(session_id)) co_return std::expected<void, std::string>{};
    }
    timer.expires_after(inner_->settings.pairing_interval);
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
  }
  co_return std::unexpected(std::string("automation extension did not pair with this browser session"));
}

namespace {

// Why a line cannot reach the extension: the browser takes no longer
// message, and the native host would have to stop.
std::optional<std::string> too_long(const std::string& line, std::string_view what) {
  const std::size_t length = line.size() - 1;  // without its "\n"
  if (length <= kMaxBrowserMessage) return std::nullopt;
  return fmt::format("{} is too large for the extension ({} bytes; the browser passes at most {})", what, length,
                     kMaxBrowserMessage);
}

// The exchange of one `execute`, run on the bridge's loop.
asio::awaitable<std::expected<Json, std::string>> exchange(std::shared_ptr<Inner> inner, std::string session_id,
                                                           std::string command_id, Json node, std::string deadline) {
  common::Sender<std::string> outbound;  // held until the call ends
  std::string connection_id;
  {
    std::lock_guard lock(inner->sessions.mutex);
    auto found = inner->sessions.map.find(session_id);
    if (found == inner->sessions.map.end())
      co_return std::unexpected(std::string("automation extension is not paired"));
    outbound = found->second.outbound;
    connection_id = found->second.connection_id;
  }
  auto asset = take_upload_asset(node);
  if (!asset) co_return std::unexpected(std::move(asset).error());
  std::string execute = line_of(execute_message(session_id, command_id, std::move(node), deadline));
  if (auto refusal = too_long(execute, "automation command")) co_return std::unexpected(std::move(*refusal));

  auto [reply_sender, reply] = common::make_channel<Reply>(1);
  {
    std::lock_guard lock(inner->pending.mutex);
    inner->pending.map.insert_or_assign(command_id, PendingCommand{connection_id, std::move(reply_sender)});
  }

  if (*asset) {
    const auto pieces = asset_pieces(**asset);
    for (std::size_t index = 0; index < pieces.size(); ++index) {
      std::string chunk = line_of(asset_chunk_message(session_id, command_id, pieces[index], index, pieces.size()));
      // Only a piece of many escaped characters grows that long.
      if (auto refusal = too_long(chunk, "upload asset piece")) {
        forget_command(*inner, command_id);
        co_return std::unexpected(std::move(*refusal));
      }
      if (!co_await outbound.send(std::move(chunk))) {
        forget_command(*inner, command_id);
        co_return std::unexpected(std::string("automation extension disconnected during asset transfer"));
      }
    }
  }
  if (!co_await outbound.send(std::move(execute))) {
    forget_command(*inner, command_id);
    co_return std::unexpected(std::string("automation extension disconnected"));
  }

  // The wait ends with the result, when the connection ends, when the slot
  // is replaced or dropped, or when the timer closes the slot.
  asio::steady_timer timer(co_await asio::this_coro::executor, inner->settings.result_wait);
  timer.async_wait([close = reply.closer()](boost::system::error_code error) {
    if (!error) close();
  });
  auto result = co_await reply.receive();
  timer.cancel();
  if (!result) {
    forget_command(*inner, command_id);
    co_return std::unexpected(std::string("automation command result unknown"));
  }
  co_return std::move(*result);
}

}  // namespace

asio::awaitable<std::expected<Json, std::string>> Bridge::execute(std::string session_id, std::string command_id,
                                                                  Json node, std::string deadline) {
  // On the loop, the line goes out, the result comes in and the wait's timer
  // is armed and cancelled on one thread: the caller's thread hands over
  // once and is woken once.
  auto on_loop = exchange(inner_, std::move(session_id), std::move(command_id), std::move(node), std::move(deadline));
  co_return co_await asio::co_spawn(inner_->loop, std::move(on_loop), asio::use_awaitable);
}

}  // namespace automation_bridge
