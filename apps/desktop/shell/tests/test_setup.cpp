/*
 * Checks that run_setup creates only the first configured window through the given callback. A
 * config without windows, or a data folder that failed to resolve, stops start-up with an error
 * before any window is made.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/desktop/shell/lib/setup.hpp"

namespace shell {
namespace {

TEST(Setup, CreatesTheFirstWindowOrStopsStartUpBeforeAnyWindow) {
  std::vector<std::string> made;
  const CreateWindow create = [&](const window_layer::WindowConfig& w) -> std::expected<void, std::string> {
    made.push_back(w.label);
    return {};
  };
  window_layer::AppConfig config;
  for (const char* label : {"main", "second"}) {
    window_layer::WindowConfig window;
    window.label = label;
    config.windows.push_back(window);
  }
  ASSERT_TRUE(run_setup(std::filesystem::path("/data"), config, create));
  EXPECT_EQ(made, std::vector<std::string>{"main"});

  made.clear();
  auto no_windows = run_setup(std::filesystem::path("/data"), window_layer::AppConfig{}, create);
  ASSERT_FALSE(no_windows);
  EXPECT_EQ(no_windows.error(), "主窗口配置缺失");
  // The data folder arrives as an expected value, and its error text comes back unchanged.
  auto no_data = run_setup(std::unexpected(std::string("no home folder")), config, create);
  ASSERT_FALSE(no_data);
  EXPECT_EQ(no_data.error(), "no home folder");
  // `made` was cleared before both failing calls, so an empty list shows that neither of them
  // created a window.
  EXPECT_TRUE(made.empty());
}

}  // namespace
}  // namespace shell
