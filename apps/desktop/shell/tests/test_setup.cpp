#include <gtest/gtest.h>

#include "common/tests/test_folder.hpp"

#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "apps/desktop/shell/lib/setup.hpp"

namespace shell {
namespace {


void touch(const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "x";
}

window_layer::AppConfig config_with_main() {
  window_layer::AppConfig config;
  window_layer::WindowConfig main;
  main.label = "main";
  config.windows.push_back(main);
  return config;
}

TEST(BrowserExecutable, EmptyOverrideCountsAsUnset) {
  EXPECT_EQ(browser_executable(nullptr, "/res"), "/res/browser-runtime/chromium/chrome");
  EXPECT_EQ(browser_executable("", "/res"), "/res/browser-runtime/chromium/chrome");
  EXPECT_EQ(browser_executable("/nowhere/chromium", "/res"), "/nowhere/chromium");  // not checked here
}

TEST(AutomationPaths, HandedOverOnlyWhenBothFilesExist) {
  test::TempFolder folder;
  auto root = folder.path();
  auto resources = root / "res";
  auto executable = root / "bin" / "ostrelin-desktop";
  std::filesystem::create_directories(resources / "automation-extension");

  auto none = automation_paths(resources, executable);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);  // folder without manifest.json, no native host

  touch(resources / "automation-extension" / "manifest.json");
  EXPECT_FALSE(*automation_paths(resources, executable));  // native host still missing

  std::filesystem::create_directories(root / "bin" / "ostrelin-automation-native-host");
  EXPECT_FALSE(*automation_paths(resources, executable));  // a folder is not the program

  std::filesystem::remove(root / "bin" / "ostrelin-automation-native-host");
  touch(root / "bin" / "ostrelin-automation-native-host");
  auto both = automation_paths(resources, executable);
  ASSERT_TRUE(both && *both);
  EXPECT_EQ((*both)->native_host, root / "bin" / "ostrelin-automation-native-host");

  auto orphan = automation_paths(resources, "ostrelin-desktop");
  ASSERT_FALSE(orphan);
  EXPECT_EQ(orphan.error(), "desktop executable has no parent directory");
}

class SetupOrderTest : public ::testing::Test {
 protected:
  SetupSteps recording_steps() {
    SetupSteps steps;
    steps.reap_ephemeral_sessions = [this](const std::filesystem::path& dir) { seen.push_back("reap " + dir.string()); };
    steps.register_app_state = [this](const std::filesystem::path& browser) {
      seen.push_back("app-state " + browser.string());
    };
    steps.configure_automation = [this](const AutomationPaths&) { seen.push_back("automation"); };
    steps.start_bridge = [this]() -> std::expected<void, std::string> {
      seen.push_back("bridge");
      return {};
    };
    steps.start_agent_gateway = [this](const std::filesystem::path& file) { seen.push_back("gateway " + file.string()); };
    steps.create_window = [this](const window_layer::WindowConfig& w) -> std::expected<void, std::string> {
      seen.push_back("window " + w.label);
      return {};
    };
    return steps;
  }
  SetupInputs inputs() { return {std::filesystem::path("/data"), std::filesystem::path("/res"),
                                  std::filesystem::path("/opt/bin/ostrelin-desktop"), ""}; }
  std::vector<std::string> seen;
};

TEST_F(SetupOrderTest, StepsRunInOrderAndTheWindowComesLast) {
  ASSERT_TRUE(run_setup(inputs(), config_with_main(), recording_steps()));
  EXPECT_EQ(seen, (std::vector<std::string>{"reap /data", "app-state /res/browser-runtime/chromium/chrome", "bridge",
                                            "gateway /data/mcp-connections.json", "window main"}));
}

TEST_F(SetupOrderTest, FailuresStopStartUpBeforeTheWindow) {
  auto no_windows = run_setup(inputs(), window_layer::AppConfig{}, recording_steps());
  ASSERT_FALSE(no_windows);
  EXPECT_EQ(no_windows.error(), "主窗口配置缺失");

  seen.clear();
  auto steps = recording_steps();
  steps.start_bridge = []() -> std::expected<void, std::string> { return std::unexpected(std::string("port taken")); };
  auto bridge = run_setup(inputs(), config_with_main(), steps);
  ASSERT_FALSE(bridge);
  EXPECT_EQ(bridge.error(), "port taken");
  EXPECT_EQ(seen.back(), "app-state /res/browser-runtime/chromium/chrome");

  seen.clear();
  SetupInputs no_data = inputs();
  no_data.app_data_dir = std::unexpected(std::string("no home folder"));
  EXPECT_EQ(run_setup(no_data, config_with_main(), recording_steps()).error(), "no home folder");
  EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace shell
