/*
 * Self-update commands that share UpdateState. Its lock lets only one download or install run at a
 * time, and its pending record links a download to a later install. The download checks the chosen
 * release, fetches the package with the deployment's update public key and throttled progress
 * events, caches it and records its SHA-256. The install re-checks the offer, the cached file's
 * digest and that no account browser is active, then installs the package over the running program
 * and exits with the restart code.
 */
#include "apps/desktop/shell/commands/updates.hpp"

#include <fmt/format.h>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "apps/desktop/shell/lib/arguments.hpp"
#include "apps/desktop/shell/platform/external_url.hpp"
#include "apps/desktop/shell/state/app_state.hpp"
#include "apps/desktop/shell/state/config.hpp"
#include "apps/desktop/shell/state/update_state.hpp"
#include "apps/desktop/shell/updates/check.hpp"
#include "apps/desktop/shell/updates/desktop_info.hpp"
#include "apps/desktop/shell/updates/package_download.hpp"
#include "apps/desktop/shell/updates/package_install.hpp"
#include "apps/desktop/shell/updates/platform.hpp"
#include "common/digest.hpp"
#include "common/io/files.hpp"
#include "common/io/paths.hpp"

namespace shell::commands {

namespace {

namespace fs = std::filesystem;
using boost::asio::awaitable;

constexpr std::string_view kBusyText = "更新操作正在进行";
constexpr std::string_view kNothingDownloadedText = "请先下载更新包";
constexpr std::string_view kOtherReleaseText = "下载版本与当前选择不一致，请重新下载";
constexpr std::string_view kBrowsersRunningText = "请先在账号列表停止本机浏览器、完成任务并同步数据，再安装更新";
constexpr std::string_view kOfferChangedText = "更新信息已改变，请重新下载";
constexpr std::string_view kCacheCorruptText = "缓存更新包校验失败，请重新下载";
constexpr std::string_view kProgressEvent = "desktop-update-progress";
// Set on the checked record before downloading, replacing the value the check gave it: 1800 s, or
// 30 minutes for the whole package.
constexpr std::chrono::seconds kDownloadTimeout{1800};
constexpr std::chrono::milliseconds kProgressInterval{200};

std::string system_text(const std::error_code& error) { return common::files::error_text(error); }

// Sends the progress event at most once per interval, counted from the start.
class ProgressEvents {
 public:
  explicit ProgressEvents(window_layer::AppHandle& app) : app_(app), last_(std::chrono::steady_clock::now()) {}

  // last_ starts at construction, so nothing is sent in the first 200 ms. For example, reports at
  // 150, 210 and 350 ms send only the 210 ms one, since 350 ms is 140 ms after it.
  void report(std::uint64_t downloaded, std::optional<std::uint64_t> total) {
    auto now = std::chrono::steady_clock::now();
    if (now - last_ < kProgressInterval) return;
    last_ = now;
    // An unknown total is sent as JSON null.
    nlohmann::json payload = {{"downloaded", downloaded}, {"total", total ? nlohmann::json(*total) : nlohmann::json()}};
    app_.emit(kProgressEvent, payload);
  }

 private:
  window_layer::AppHandle& app_;
  std::chrono::steady_clock::time_point last_;
};

// Writes the package to the cache folder; answers the path of the cached file.
std::expected<fs::path, std::string> cache_package(const window_layer::AppHandle& app, const std::string& package) {
  auto cache = app.app_cache_dir();
  if (!cache) return std::unexpected(cache.error());
  fs::path folder = *cache / "desktop-updates";
  if (auto made = common::files::create_folders(folder); !made) return std::unexpected(system_text(made.error()));
  // One fixed name, so each new download overwrites the package cached before it, readable by the
  // owner only.
  fs::path cached = folder / "pending-update.bin";
  if (auto written = common::files::replace_atomically(cached, package, common::files::Access::owner); !written) {
    return std::unexpected(system_text(written.error()));
  }
  return cached;
}

}  // namespace

Command desktop_update_info() {
  return immediate_command("desktop_update_info", [](Context& ctx, const Invocation&) -> Outcome {
    auto info = updates::desktop_update_info(ctx.app, ctx.states.get<Config>().deployment);
    if (!info) return reject(info.error());
    return std::move(*info);
  });
}

Command download_desktop_update() {
  return task_command("download_desktop_update", [](Context& ctx, Invocation inv) -> awaitable<Outcome> {
    OSTRELIN_CO_TRY(auto release_id, read_argument(inv, "releaseId", common::json::read_string));
    const Deployment& deployment = ctx.states.get<Config>().deployment;
    UpdateState& state = ctx.states.get<UpdateState>();
    // try_lock does not wait: a second download or install while one runs is refused at once with
    // the busy text. held keeps the lock until the coroutine ends.
    auto held = state.lock.try_lock();
    if (!held) co_return reject(std::string(kBusyText));

    auto checking = updates::check_update(ctx.runtime, deployment, release_id);
    auto checked = co_await std::move(checking);
    if (!checked) co_return reject(checked.error());
    updates::UpdateRecord update = std::move(*checked);
    update.download_timeout = kDownloadTimeout;

    ProgressEvents events(ctx.app);
    updates::ProgressReport report = [&events](std::uint64_t downloaded, std::optional<std::uint64_t> total) {
      events.report(downloaded, total);
    };
    auto downloading = updates::download_package(ctx.runtime, update, deployment.update_public_key, report);
    auto package = co_await std::move(downloading);
    if (!package) co_return reject(package.error());

    auto cached = cache_package(ctx.app, *package);
    if (!cached) co_return reject(cached.error());
    // pending is set only after the package is cached, so a failed download leaves any earlier
    // pending record as it was. The digest taken from memory is what install later compares the
    // cached file against.
    state.pending = Downloaded{std::move(update), release_id, *cached, common::digest::sha256_hex(*package)};
    co_return OrderedJson(nullptr);
  });
}

Command install_desktop_update() {
  return task_command("install_desktop_update", [](Context& ctx, Invocation inv) -> awaitable<Outcome> {
    OSTRELIN_CO_TRY(auto release_id, read_argument(inv, "releaseId", common::json::read_string));
    const Deployment& deployment = ctx.states.get<Config>().deployment;
    UpdateState& state = ctx.states.get<UpdateState>();
    AppState& app_state = ctx.states.get<AppState>();
    auto held = state.lock.try_lock();
    if (!held) co_return reject(std::string(kBusyText));
    if (!state.pending) co_return reject(std::string(kNothingDownloadedText));
    if (state.pending->release_id != release_id) co_return reject(std::string(kOtherReleaseText));

    // The gate is taken for writing, while the profile commit and restore commands take it for
    // reading. So the install waits for running syncs and keeps new ones out until it ends, before
    // checking for active browsers.
    auto gate_wait = app_state.gate.write();
    common::RwGate::Guard gate = co_await std::move(gate_wait);
    auto looking = app_state.registry.account_browser_active();
    if (co_await std::move(looking)) co_return reject(std::string(kBrowsersRunningText));

    auto checking = updates::check_update(ctx.runtime, deployment, release_id);
    auto fresh = co_await std::move(checking);
    if (!fresh) co_return reject(fresh.error());
    // The offer is fetched again, so a release changed since the download is refused instead of
    // installed.
    if (!fresh->same_offer(state.pending->update)) co_return reject(std::string(kOfferChangedText));

    auto package = common::files::read_file(state.pending->path);
    if (!package) co_return reject(system_text(package.error()));
    // The cached file is read back and its SHA-256 compared with the one recorded at download, so
    // a file altered on disk is not installed.
    if (common::digest::sha256_hex(*package) != state.pending->sha256) co_return reject(std::string(kCacheCorruptText));
    auto executable = common::paths::running_program();
    if (!executable) co_return reject(executable.error());
    if (auto installed = updates::install_package(*package, *executable); !installed) {
      co_return reject(installed.error());
    }

    std::error_code ignored;
    // A removal error is ignored, since the install has already succeeded; pending is cleared
    // either way.
    fs::remove(state.pending->path, ignored);
    state.pending.reset();
    // The restart code lets the exit pass without asking the front end.
    ctx.app.exit(window_layer::kRestartExitCode);
    co_return OrderedJson(nullptr);
  });
}

Command open_desktop_installer() {
  return task_command("open_desktop_installer", [](Context& ctx, Invocation) -> awaitable<Outcome> {
    const Deployment& deployment = ctx.states.get<Config>().deployment;
    // The address is the deployment's downloads site followed by /downloads/<platform>/latest.
    const std::string address = fmt::format("{}/downloads/{}/latest", deployment.downloads_site, updates::kPlatform);
    auto opening = platform::open_external_url(ctx.runtime, address);
    auto opened = co_await std::move(opening);
    if (!opened) co_return reject(opened.error());
    co_return OrderedJson(nullptr);
  });
}

}  // namespace shell::commands
