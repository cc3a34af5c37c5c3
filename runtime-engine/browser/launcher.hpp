// The browser launcher: turns a start request into a Chromium command line
// after checking the start page and preparing the profile (folders, the
// "Default/Preferences" settings, the fingerprint file and, for automation,
// the session copy of the extension with its native-messaging host manifest).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "browser-protocol/records.hpp"
#include "common/process/child_process.hpp"
#include "runtime-engine/error/error.hpp"

namespace runtime_engine {

// Browsers and the other children of the runtime are common child processes.
using common::process::ChildCheckFailed;
using common::process::ChildEnded;
using common::process::ChildPoll;
using common::process::ChildProcess;
using common::process::ChildRunning;
using common::process::ExitStatus;
using common::process::ProcessCommand;

enum class LaunchMode {
  window,          // a visible browser window
  headless,        // the same browser without a window
  cookie_session,  // headless, only the DevTools endpoint (cookie import and export)
};

// The automation extension's source folder and the native host program, set
// once at start-up; later settings are ignored.
struct AutomationPaths {
  std::filesystem::path extension_folder;
  std::filesystem::path native_host;
};

// Whether the browser is the pinned build the program ships, which applies the
// fingerprint file, or another Chromium, which ignores "--fingerprint-profile="
// (no account fingerprint is then in effect).
enum class BrowserBuild { pinned, other };

class BrowserLauncher {
 public:
  explicit BrowserLauncher(std::optional<std::filesystem::path> browser_path, BrowserBuild build = BrowserBuild::other)
      : browser_path_(std::move(browser_path)), build_(build) {}

  const std::optional<std::filesystem::path>& browser_path() const { return browser_path_; }
  BrowserBuild build() const { return build_; }

  // Prepares the profile and builds the command for `request` (not started).
  // Files written before a failure stay.
  std::expected<ProcessCommand, RuntimeError> command(const browser_protocol::StartAccountRequest& request,
                                                      const std::optional<std::string>& proxy_server,
                                                      LaunchMode mode) const;
  // `command` in the window or headless mode (by the request), then started.
  // A browser that is not the pinned build gets one line on standard error
  // saying that the account's fingerprint is not in effect.
  std::expected<ChildProcess, RuntimeError> launch(const browser_protocol::StartAccountRequest& request,
                                                   const std::optional<std::string>& proxy_server) const;
  // The headless cookie session's command, without a proxy.
  std::expected<ProcessCommand, RuntimeError> headless_command(
      const browser_protocol::StartAccountRequest& request) const;
  // The headless cookie session's command on a profile that a browser of an
  // earlier run left, as that run prepared it: its settings and fingerprint
  // document stay as they are. `cache_path` is the disk cache folder that
  // browser used, when it named one.
  std::expected<ProcessCommand, RuntimeError> leftover_cookie_command(const std::filesystem::path& profile,
                                                                      std::optional<std::string_view> cache_path) const;
  // Starts a browser command and notes the process group it leads.
  std::expected<ChildProcess, std::error_code> spawn(const ProcessCommand& command) const;
  // The program's last resort when it must end at once: SIGKILL to every
  // process group a browser of this launcher has led, unless its id now
  // names another process. Takes no lock but the launcher's own, so it works
  // while a stop holds the registry's tables.
  void end_browser_groups() const;

  // Stores the automation paths unless some were stored before.
  void configure_automation_paths(std::filesystem::path extension_folder, std::filesystem::path native_host);
  std::optional<AutomationPaths> automation_paths() const;

 private:
  std::optional<std::filesystem::path> browser_path_;
  BrowserBuild build_;
  // Each started browser's process group and the start time of its leader
  // (from /proc), so that a recycled id is never signalled.
  struct Group {
    int id;
    std::string started;
  };
  mutable std::mutex groups_mutex_;
  mutable std::vector<Group> groups_;
  mutable std::mutex automation_mutex_;
  std::optional<AutomationPaths> automation_paths_;
};

namespace browser {

// The start page: the authorization address when present (it must pass the
// platform check), else the trimmed startup address, else "about:blank".
std::expected<std::string, RuntimeError> start_page(const browser_protocol::StartAccountRequest& request);

// Creates the profile, cache and download folders and merges the fixed
// settings into "Default/Preferences".
std::expected<void, RuntimeError> prepare_profile(const browser_protocol::StartAccountRequest& request);

// The fixed settings merged into a Preferences document (`existing` is the
// parsed file, or discarded/non-object for none).
nlohmann::json merge_preferences(nlohmann::json existing, std::string_view download_path);

// The account's extension folders, checked: absolute, without a comma, holding
// a regular "manifest.json".
std::expected<std::vector<std::string>, RuntimeError> checked_extension_paths(const std::vector<std::string>& paths);

// The interface language `tag` ("zh-CN", "zh-Hans-CN") in the form the C
// library and Chromium on Linux read from LANGUAGE: its language and, when it
// names one, its region ("zh_CN"). None for a text that is no language tag.
std::optional<std::string> posix_language(std::string_view tag);

// Chromium on Linux takes its own interface language from the environment,
// not from "--lang=": sets the browser's LANGUAGE to `tag`, and its LANG to
// the matching UTF-8 locale where the system has one. Nothing for a text that
// is no language tag.
void set_interface_language(ProcessCommand& command, std::string_view tag);

// Whether a browser path names Google Chrome (which loads no unpacked
// extension by launch flag).
bool is_google_chrome(std::string_view browser_path);

// Defined in pinned_browser.cpp.
// The pinned browser's major version for a platform key of the built-in
// manifest ("mac-x64" gives 150).
std::uint32_t pinned_chromium_major(std::string_view platform);
// The major version every fingerprint uses (computed once for "mac-x64").
std::uint32_t pinned_major();

// The fingerprint document with the pinned major version.
nlohmann::json browser_fingerprint(const browser_protocol::StartAccountRequest& request);

inline constexpr std::string_view kFingerprintFileName = "ostrelin-fingerprint.json";
// The line a launch of another browser than the pinned build writes (the
// browser's path fills it).
inline constexpr std::string_view kUnpinnedBrowserLine =
    "browser {} is not the pinned Chromium build: it ignores --fingerprint-profile=, so no account fingerprint is in "
    "effect (the page sees the browser's own user agent, languages and time zone)\n";
inline constexpr std::string_view kChromeRefusal =
    "Google Chrome no longer supports loading an unpacked extension by launch flag; use a compatible Chromium or the "
    "formal browser";

}  // namespace browser
}  // namespace runtime_engine
