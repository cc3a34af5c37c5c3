// The runtime registry and the operation gate. Browser, session, profile-data
// and automation commands hold the gate for reading; the exit check, the exit
// and the update installation hold it for writing.
#pragma once

#include <filesystem>
#include <optional>

#include "common/async/gate.hpp"
#include "runtime-engine/registry/registry.hpp"

namespace shell {

struct AppState {
  explicit AppState(std::optional<std::filesystem::path> browser_path,
                    runtime_engine::BrowserBuild build = runtime_engine::BrowserBuild::other)
      : registry(runtime_engine::RuntimeRegistry::with_browser(std::move(browser_path), build)) {}

  runtime_engine::RuntimeRegistry registry;
  common::RwGate gate;
};

}  // namespace shell
