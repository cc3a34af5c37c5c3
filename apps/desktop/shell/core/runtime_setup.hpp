// The start-up steps that prepare the browser runtime, before the window
// opens: reaping the ephemeral session folders earlier runs left behind,
// creating `AppState` with the registry, and telling the launcher where the
// automation extension and the native host are.
#pragma once

#include <expected>
#include <filesystem>
#include <ostream>
#include <string>

#include "runtime-engine/browser/launcher.hpp"
#include "window-layer/app_handle.hpp"
#include "window-layer/state_registry.hpp"

namespace shell {

// Reaps "ephemeral-sessions" of every folder in `app_data`/"accounts" (links
// count as none), then `app_data`/"ephemeral-sessions", each after ending the
// browsers a killed run left on its sessions; what was ended and the failures
// are written to `diagnostics` and start-up goes on.
void reap_ephemeral_folders(const std::filesystem::path& app_data, std::ostream& diagnostics);

// $OSTRELIN_BROWSER_PATH when set and not empty, else the browser shipped in
// the resources when it is there, else the system's Chromium
// (/usr/bin/chromium). The chosen path is not checked further: a missing
// browser is reported when a browser is started.
// Only the shipped browser counts as the pinned build.
struct BrowserChoice {
  std::filesystem::path path;
  runtime_engine::BrowserBuild build = runtime_engine::BrowserBuild::other;
  friend bool operator==(const BrowserChoice&, const BrowserChoice&) = default;
};
BrowserChoice browser_executable(const std::filesystem::path& resource_dir);

// Hands the resources' "automation-extension" folder and the native host
// beside `executable` to the launcher when the folder's "manifest.json" and
// the host are both regular files; otherwise hands nothing over.
void configure_automation_paths(runtime_engine::BrowserLauncher& launcher, const std::filesystem::path& resource_dir,
                                const std::filesystem::path& executable);

// The runtime's start-up steps in order; registers `AppState`. A failure
// aborts start-up.
std::expected<void, std::string> set_up_runtime(const window_layer::AppHandle& app, window_layer::StateRegistry& states,
                                                std::ostream& diagnostics);

}  // namespace shell
