/*
 * Checks, through a headless app that records each emitted event, that an exit request is
 * prevented and announced unless the exit was approved or carries the restart code. It also checks
 * that a close request is prevented and announced each time, even after an approved exit.
 */
#include <gtest/gtest.h>

#include "apps/desktop/shell/lib/lifecycle.hpp"
#include "window-layer/headless/headless_app.hpp"

namespace {

TEST(Lifecycle, CloseAndExitRequestsAreAnnouncedUntilTheExitIsApproved) {
  std::vector<std::pair<std::string, nlohmann::json>> events;
  window_layer::HeadlessApp app(".", [&](std::string_view name, const nlohmann::json& payload) {
    events.emplace_back(std::string(name), payload);
  });
  shell::ExitState exit;
  struct Case {
    const char* name;
    bool approved;
    std::optional<int> code;
    bool prevented;
  };
  const Case cases[] = {
      {"plain exit", false, std::nullopt, true},
      {"exit with a code", false, 0, true},
      {"restart passes", false, window_layer::kRestartExitCode, false},
      {"approved exit passes", true, 0, false},
      {"approved exit without a code passes", true, std::nullopt, false},
  };
  // One ExitState serves all cases. Each case sets `approved` and clears the events so that the
  // counts belong to that case alone.
  for (const auto& c : cases) {
    exit.approved = c.approved;
    events.clear();
    EXPECT_EQ(shell::lifecycle::prevent_exit(app, exit, c.code), c.prevented) << c.name;
    EXPECT_EQ(events.size(), c.prevented ? 1u : 0u) << c.name;
  }
  // A close request is prevented and announced even after the exit was approved;
  // two requests make two events.
  events.clear();
  EXPECT_TRUE(shell::lifecycle::prevent_close(app));
  EXPECT_TRUE(shell::lifecycle::prevent_close(app));
  ASSERT_EQ(events.size(), 2u);
  // The announcement has this name and a null payload.
  EXPECT_EQ(events[0].first, "desktop-exit-requested");
  EXPECT_TRUE(events[0].second.is_null());
}

}  // namespace
