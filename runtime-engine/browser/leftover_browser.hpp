// A browser that outlived the run of the program that started it (the program
// was killed or crashed) still holds its profile: Chromium refuses a second
// browser on it. The next start of the account finds it by the lock Chromium
// keeps in the profile, "SingletonLock", a link whose target names the host
// and the browser's process ("host-1234"), and ends it in order, so that it
// writes its cookies and other stores before the new browser opens them.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "runtime-engine/browser/process_stop.hpp"

namespace runtime_engine {

inline constexpr std::string_view kProfileLockName = "SingletonLock";

// The browser process that holds `profile`'s lock: a process of this user on
// this host, not started by this run of the program, that runs with
// "--user-data-dir=" + `profile`. None when the lock is absent, names another
// host or a process that is gone, or the process is not such a browser.
std::optional<std::uint32_t> leftover_browser(std::string_view profile);

// How a left-over browser ended.
enum class LeftoverEnd {
  quit,        // on SIGINT, Chromium's orderly quit, writing its stores
  terminated,  // on SIGTERM
  killed,      // on SIGKILL
  survived,    // it still ran after the kill
};

// Ends the left-over browser `pid` as a stop ends an account browser: SIGINT
// and up to `orderly` (at most `grace`) to quit; SIGTERM and what is left of
// `grace`; then SIGKILL. What is left of its process group (its helpers) is
// ended after it, within `helpers_end`.
Task<LeftoverEnd> end_leftover_browser(std::uint32_t pid, std::chrono::milliseconds orderly,
                                       std::chrono::milliseconds grace, std::chrono::milliseconds helpers_end);

// "ended in order", "terminated", "killed" or "still running after a kill".
std::string_view leftover_end_text(LeftoverEnd end);

}  // namespace runtime_engine
