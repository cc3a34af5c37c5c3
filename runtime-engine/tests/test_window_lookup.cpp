// The browser window chooser over window descriptions, and the X11 capture
// against a real headful Chromium (only where a display is available: the
// "runtime.window_lookup_xvfb" test runs this under Xvfb).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <thread>

#include "common/process/child_process.hpp"
#include "runtime-engine/window-lookup/window_lookup.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/test_folder.hpp"
#include "tests/support/wait_until.hpp"

namespace {

using runtime_engine::window_lookup::WindowDescription;
using runtime_engine::window_lookup::WindowSnapshot;
namespace fs = std::filesystem;

// Fills the aggregate in the order pid, number, layer, on_screen, size. Layer 0 and on-screen true
// are the defaults that make a window a candidate.
WindowDescription window(std::int64_t pid, std::int64_t number, double width, double height, std::int64_t layer = 0,
                         std::optional<bool> on_screen = true) {
  return {pid, number, layer, on_screen, std::pair<double, double>(width, height)};
}

TEST(WindowSnapshot, ChoosesTheLargestNormalVisibleWindowOfEachProcess) {
  struct Case {
    const char* name;
    std::vector<WindowDescription> windows;
    std::optional<std::uint32_t> chosen;  // for pid 7
  };
  // 300x180 is accepted, while a height of 150 or a width of 250 is refused. A non-zero layer, an
  // off-screen window, or an unknown on-screen state also rule a window out. Between equal sizes
  // the earlier window wins, and only pid 7's windows can be chosen for pid 7.
  const std::vector<Case> cases = {
      {"larger wins", {window(7, 1, 800, 600), window(7, 2, 1200, 800)}, 2u},
      {"first of equal sizes", {window(7, 1, 800, 600), window(7, 2, 800, 600)}, 1u},
      {"too flat", {window(7, 1, 1200, 150)}, std::nullopt},
      {"too narrow", {window(7, 1, 250, 900)}, std::nullopt},
      {"other layer", {window(7, 1, 1200, 800, 3)}, std::nullopt},
      {"not on screen", {window(7, 1, 1200, 800, 0, false)}, std::nullopt},
      {"on-screen unknown", {window(7, 1, 1200, 800, 0, std::nullopt)}, std::nullopt},
      {"smallest accepted", {window(7, 1, 300, 180)}, 1u},
      {"another process", {window(8, 1, 1200, 800)}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto snapshot = WindowSnapshot::from(c.windows);
    EXPECT_EQ(snapshot.browser_window_for(7), c.chosen) << c.name;
    // Every listed window must be in the snapshot, whether or not it was chosen.
    for (const auto& w : c.windows) {
      EXPECT_TRUE(snapshot.contains(static_cast<std::uint32_t>(*w.pid), static_cast<std::uint32_t>(*w.number)))
          << c.name << ": every window with numbers is present, chosen or not";
    }
  }
}

TEST(WindowSnapshot, IgnoresWindowsWithoutUsableNumbers) {
  // Pid -1, pid 2^32 and a missing pid do not fit an unsigned 32-bit pid, so those windows are
  // dropped. Number 4294967295 is the largest value that fits, so that window is kept.
  std::vector<WindowDescription> windows = {window(-1, 1, 1200, 800),
                                            window(4294967296, 2, 1200, 800),
                                            {std::nullopt, 3, 0, true, std::pair<double, double>(1200, 800)},
                                            window(9, 4294967295, 1200, 800)};
  auto snapshot = WindowSnapshot::from(windows);
  // Had pid 2^32 been truncated it would read as 0; the check shows it was dropped instead.
  EXPECT_FALSE(snapshot.contains(0, 2));
  EXPECT_FALSE(snapshot.browser_window_for(4294967295u).has_value());
  EXPECT_EQ(snapshot.browser_window_for(9), 4294967295u);
  EXPECT_FALSE(WindowSnapshot::from({}).contains(9, 4294967295u));
}

TEST(WindowLookupX, FindsAHeadfulChromiumWindowByPidAndNoticesItsEnd) {
  // The test is skipped unless both a DISPLAY and /usr/bin/chromium are present.
  if (!std::getenv("DISPLAY") || !fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "needs a display and Chromium";
  test::TempFolder temp;
  // Under heavy load a Chromium start now and then never maps a window at
  // all; a fresh browser is tried before the lookup is blamed, and what each
  // attempt saw is reported.
  std::optional<common::process::ChildProcess> child;
  std::uint32_t pid = 0;
  std::optional<std::uint32_t> found;
  std::string attempts;
  // There are at most three attempts. Each one kills the previous browser and starts a fresh one
  // with its own profile folder.
  for (int attempt = 0; attempt < 3 && !found; ++attempt) {
    if (child) (void)child->kill();
    common::process::ProcessCommand command(fs::path(OSTRELIN_SOURCE_DIR) / "tests/browser-wrapper/chromium");
    command.arg("--user-data-dir=" + (temp.path() / ("profile-" + std::to_string(attempt))).string())
        .arg("--new-window")
        .arg("about:blank");
    auto spawned = command.spawn();
    ASSERT_TRUE(spawned);
    child = std::move(*spawned);
    pid = child->pid();
    int captured = 0, refused = 0;
    // Captures are polled every 100 ms for up to 45 s. A capture that fails counts as refused and
    // does not end the wait.
    test_support::wait_until(
        [&] {
          // A window that vanishes during the walk (Chromium makes and drops
          // some while it starts) fails that capture as a whole; the next one
          // is asked.
          auto snapshot = runtime_engine::window_lookup::capture();
          if (snapshot) {
            ++captured;
            found = snapshot->browser_window_for(pid);
          } else {
            ++refused;
          }
          return found.has_value();
        },
        std::chrono::seconds(45), std::chrono::milliseconds(100));
    // Recording whether the browser is still running separates a browser that exited from one that
    // never mapped a window.
    const bool running = std::holds_alternative<common::process::ChildRunning>(child->poll());
    attempts += fmt::format(" [pid {}: {} captures, {} refused, browser {}]", pid, captured, refused,
                            running ? "running" : "ended");
  }
  ASSERT_TRUE(found) << "no browser window:" << attempts;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  ASSERT_FALSE(xcb_connection_has_error(connection));
  // The found window is destroyed directly over X. xcb_request_check waits for the server and
  // returns either null or an allocated error, which is released with free.
  xcb_generic_error_t* destroyed = xcb_request_check(connection, xcb_destroy_window_checked(connection, *found));
  EXPECT_EQ(destroyed, nullptr);
  std::free(destroyed);
  xcb_disconnect(connection);
  // The test then polls without pausing for up to 10 s. A failed capture does not count as the
  // window being gone.
  const bool gone = test_support::wait_until(
      [&] {
        auto snapshot = runtime_engine::window_lookup::capture();
        return snapshot && !snapshot->contains(pid, *found);
      },
      std::chrono::seconds(10), std::chrono::milliseconds(0));
  EXPECT_TRUE(gone);
  (void)child->kill();
}

TEST(WindowLookupX, NoDisplayGivesNoSnapshot) {
  // Pointing DISPLAY at ":65000" makes capture return an empty result instead of throwing.
  test::ScopedEnv display("DISPLAY", ":65000");
  EXPECT_FALSE(runtime_engine::window_lookup::capture().has_value());
}

}  // namespace
