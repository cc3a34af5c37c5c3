// Steps shared by account browsers and ephemeral sessions: the launch with its
// early-exit check, and settling a listed browser by its process and window.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "runtime-engine/registry/registry.hpp"

namespace runtime_engine {

struct LaunchedBrowser {
  ChildProcess child;
  std::uint32_t pid = 0;
};

// Launches the browser, records its pid in an ephemeral owner file, waits
// `early_exit_check` and makes sure it still runs. The session folder is
// removed after a failed launch, a failed owner record (once the browser is
// gone) and an immediate exit.
Task<RuntimeResult<LaunchedBrowser>> launch_and_check(const BrowserLauncher& launcher,
                                                      const browser_protocol::StartAccountRequest& request,
                                                      const std::shared_ptr<ProxyGateway>& gateway,
                                                      std::chrono::milliseconds early_exit_check);

// Whether a listed browser is over: its process ended, or its remembered
// window is gone from `windows` and the process was killed and reaped. Learns
// the window of a visible browser that has none remembered yet.
Task<bool> settle_by_window(ChildProcess& child, std::uint32_t pid, bool headless, std::optional<std::uint32_t>& window,
                            const std::optional<window_lookup::WindowSnapshot>& windows);

}  // namespace runtime_engine
