/*
 * Prepares the browser runtime before the window opens: leftover ephemeral session folders are
 * reaped, interrupted profile restores settled, the browser executable chosen and AppState
 * registered with it, and the automation extension and native host handed to its launcher when
 * both exist. set_up_runtime runs these in that order; reap failures only go to the diagnostics
 * stream, while a missing data, resource or program path aborts start-up.
 */
#include "apps/desktop/shell/core/runtime_setup.hpp"

#include <cstdlib>

#include "apps/desktop/shell/state/app_state.hpp"
#include "apps/desktop/shell/state/config.hpp"
#include "common/io/paths.hpp"
#include "runtime-engine/ephemeral/session_folders.hpp"
#include "runtime-engine/registry/stranded_sessions.hpp"
#include "runtime-engine/user-data/restore_recovery.hpp"

namespace shell {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNativeHostProgram = "ostrelin-automation-native-host";
// The Chromium of the system (Debian's package), used when no browser is shipped.
constexpr const char* kSystemChromium = "/usr/bin/chromium";

// The error_code overload does not throw: a missing or unreadable path counts as no regular file,
// and a link to a regular file counts as one.
bool regular_file_at(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

}  // namespace

void reap_ephemeral_folders(const fs::path& app_data, std::ostream& diagnostics) {
  std::error_code error;
  // A missing or unreadable accounts folder skips the per-account pass but not the standalone
  // sessions below.
  fs::directory_iterator accounts(app_data / "accounts", error);
  if (!error) {
    // An error while advancing stops the pass; the accounts already handled stay handled.
    for (; accounts != fs::directory_iterator(); accounts.increment(error)) {
      if (error) break;
      std::error_code type_error;
      // The entry's own type: a link to a folder is not a folder here.
      if (!accounts->is_directory(type_error) || type_error || accounts->is_symlink(type_error)) continue;
      const auto sessions = accounts->path() / "ephemeral-sessions";
      // Browsers still running on a session are ended before its folder is reaped.
      runtime_engine::end_stranded_session_browsers(sessions, diagnostics);
      if (auto reaped = runtime_engine::ephemeral::reap(sessions); !reaped) {
        diagnostics << "ephemeral session cleanup failed: " << reaped.error() << '\n';
      }
    }
  }
  runtime_engine::end_stranded_session_browsers(app_data / "ephemeral-sessions", diagnostics);
  if (auto reaped = runtime_engine::ephemeral::reap(app_data / "ephemeral-sessions"); !reaped) {
    diagnostics << "standalone ephemeral session cleanup failed: " << reaped.error() << '\n';
  }
  diagnostics.flush();
}

BrowserChoice browser_executable(const fs::path& resource_dir) {
  using runtime_engine::BrowserBuild;
  const char* value = std::getenv("OSTRELIN_BROWSER_PATH");
  // An empty variable counts as unset.
  if (value && *value) return {value, BrowserBuild::other};
  auto shipped = resource_dir / "browser-runtime" / "chromium" / "chrome";
  if (regular_file_at(shipped)) return {shipped, BrowserBuild::pinned};
  return {kSystemChromium, BrowserBuild::other};
}

void configure_automation_paths(runtime_engine::BrowserLauncher& launcher, const fs::path& resource_dir,
                                const fs::path& executable) {
  const auto extension = resource_dir / "automation-extension";
  const auto host = executable.parent_path() / kNativeHostProgram;
  // Both must be present: an extension without its host, or the reverse, configures nothing.
  if (regular_file_at(extension / "manifest.json") && regular_file_at(host)) {
    launcher.configure_automation_paths(extension, host);
  }
}

std::expected<void, std::string> set_up_runtime(const window_layer::AppHandle& app, window_layer::StateRegistry& states,
                                                std::ostream& diagnostics) {
  auto app_data = app.app_data_dir();
  if (!app_data) return std::unexpected(app_data.error());
  reap_ephemeral_folders(*app_data, diagnostics);
  // A profile restore cut off by the end of an earlier run is finished or
  // undone before any account can use its profile.
  runtime_engine::user_data::finish_interrupted_restores(*app_data / "accounts", diagnostics,
                                                         states.get<Config>().restore_steps);

  auto resources = app.resource_dir();
  if (!resources) return std::unexpected(resources.error());
  auto browser = browser_executable(*resources);
  // AppState is registered before the program path is checked, so it stays registered when that
  // later step fails.
  auto state = std::make_shared<AppState>(std::move(browser.path), browser.build);
  states.manage(state);

  auto executable = common::paths::running_program();
  if (!executable) return std::unexpected(executable.error());
  // The native host is looked for in this parent folder.
  if (!executable->has_parent_path()) return std::unexpected(std::string("desktop executable has no parent directory"));
  configure_automation_paths(state->registry.launcher(), *resources, *executable);
  return {};
}

}  // namespace shell
