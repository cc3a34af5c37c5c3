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
#include <string>
#include <string_view>

#include "runtime-engine/browser/process_stop.hpp"

namespace runtime_engine {

inline constexpr std::string_view kProfileLockName = "SingletonLock";

// A browser found running on a profile.
struct LeftoverBrowser {
  std::uint32_t pid = 0;
  // Whether it runs with the launcher's fingerprint switch for the profile,
  // which only this program gives: an earlier run started it. Otherwise it
  // was started some other way (by hand, say).
  bool from_earlier_run = false;
  // The disk cache folder it runs with ("--disk-cache-dir="), when it names one.
  std::optional<std::string> cache_path;
};

// The browser process that holds `profile`'s lock: a process of this user on
// this host, not started by this run of the program, that runs with
// "--user-data-dir=" + `profile`. None when the lock is absent, names another
// host or a process that is gone, or the process is not such a browser.
std::optional<LeftoverBrowser> leftover_browser(std::string_view profile);

// The same checks for a process known by its id (a disposable session's owner
// file names its browser): whether `pid` is a live process of this user, not
// started by this run, with "--user-data-dir=" + `profile` among its arguments.
std::optional<LeftoverBrowser> leftover_browser_process(long pid, std::string_view profile);

// How a left-over browser ended.
enum class LeftoverEnd {
  quit,        // on SIGINT, Chromium's orderly quit, writing its stores
  terminated,  // on SIGTERM
  killed,      // on SIGKILL
  survived,    // it still ran after the kill
};

// Ends the left-over browser `pid` as a stop ends an account browser: SIGINT
// and up to `orderly` (at most `grace`) to quit; SIGTERM and what is left of
// `grace`; then SIGKILL. When it leads a process group that holds only it and
// the processes it started, as the launcher starts browsers, what is left of
// that group (its helpers) is ended after it, within `helpers_end`; a browser
// in a group with others (a shell pipeline's) is ended alone.
Task<LeftoverEnd> end_leftover_browser(std::uint32_t pid, std::chrono::milliseconds orderly,
                                       std::chrono::milliseconds grace, std::chrono::milliseconds helpers_end);

// "ended in order", "terminated", "killed" or "still running after a kill".
std::string_view leftover_end_text(LeftoverEnd end);

// The line that tells what was found on `place` ("the profile of account a1",
// say) and how it ended, with its line feed: "browser 123 left running on
// {place} by an earlier run: {end}" for an earlier run's browser, "browser
// 123 started outside this program was running on {place}: {end}" for any
// other.
std::string leftover_line(const LeftoverBrowser& browser, std::string_view place, LeftoverEnd end);

}  // namespace runtime_engine
