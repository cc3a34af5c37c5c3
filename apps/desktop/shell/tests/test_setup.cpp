#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/desktop/shell/lib/setup.hpp"

namespace shell {
namespace {

class SetupTest : public ::testing::Test {
 protected:
  SetupSteps recording_steps() {
    SetupSteps steps;
    steps.start_agent_gateway = [this](const std::filesystem::path& file) { seen.push_back("gateway " + file.string()); };
    steps.create_window = [this](const window_layer::WindowConfig& w) -> std::expected<void, std::string> {
      seen.push_back("window " + w.label);
      return {};
    };
    return steps;
  }
  static window_layer::AppConfig config_with_main() {
    window_layer::AppConfig config;
    window_layer::WindowConfig main;
    main.label = "main";
    config.windows.push_back(main);
    return config;
  }
  std::vector<std::string> seen;
};

TEST_F(SetupTest, GatewayStartsBeforeTheWindow) {
  ASSERT_TRUE(run_setup(std::filesystem::path("/data"), config_with_main(), recording_steps()));
  EXPECT_EQ(seen, (std::vector<std::string>{"gateway /data/mcp-connections.json", "window main"}));
}

TEST_F(SetupTest, FailuresStopStartUpBeforeTheWindow) {
  auto no_windows = run_setup(std::filesystem::path("/data"), window_layer::AppConfig{}, recording_steps());
  ASSERT_FALSE(no_windows);
  EXPECT_EQ(no_windows.error(), "主窗口配置缺失");

  seen.clear();
  auto no_data = run_setup(std::unexpected(std::string("no home folder")), config_with_main(), recording_steps());
  ASSERT_FALSE(no_data);
  EXPECT_EQ(no_data.error(), "no home folder");
  EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace shell
