// Debian's Chromium, headless, launched by the launcher with a prepared
// profile: it must load the session copy of the automation extension and
// start the native host named by the profile's host manifest.
#include <gtest/gtest.h>

#include <future>

#include "common/async/runtime.hpp"
#include "common/io/files.hpp"
#include "runtime-engine/browser/automation.hpp"
#include "runtime-engine/browser/automation_build.hpp"
#include "runtime-engine/tests/request_fixture.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/test_folder.hpp"

namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using nlohmann::json;

const fs::path kSource = OSTRELIN_SOURCE_DIR;
const fs::path kBrowser = kSource / "tests/browser-wrapper/chromium";
const fs::path kHost = kSource / "runtime-engine/tests/fixtures/record-native-host.py";

TEST(ChromiumLaunch, LoadsTheSessionCopyAndStartsTheNativeHost) {
  if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "no /usr/bin/chromium";
  test::TempFolder temp;
  const auto record = temp.path() / "host-record.json";
  test::ScopedEnv extension_env("OSTRELIN_AUTOMATION_EXTENSION_PATH", std::nullopt);
  test::ScopedEnv host_env("OSTRELIN_AUTOMATION_NATIVE_HOST_PATH", std::nullopt);
  test::ScopedEnv record_env("OSTRELIN_TEST_NATIVE_HOST_RECORD", record.string());

  const std::string nonce = "3f2c8a8e-6a51-4c1b-9d0e-2b7f3e0c9a11";
  auto request = test::account_request(temp.path());
  request.headless = true;
  request.automation_bootstrap_url = runtime_engine::browser::bootstrap_prefix() + nonce;

  runtime_engine::BrowserLauncher launcher(kBrowser);
  launcher.configure_automation_paths(kSource / "automation-extension", kHost);
  auto child = launcher.launch(request, std::nullopt);
  ASSERT_TRUE(child) << child.error().display();

  // Wait for the host's record (written once the extension's worker sent its
  // first message), for the browser's end, or for the time limit.
  common::Runtime runtime(1, 1);
  std::promise<std::string> outcome;
  runtime.spawn([&]() -> asio::awaitable<void> {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (fs::exists(record)) {
        outcome.set_value("recorded");
        co_return;
      }
      auto ended = co_await child->wait_for(std::chrono::milliseconds(100));
      if (!ended || *ended) {
        outcome.set_value(ended ? "browser ended with " + (**ended).text() : "poll failed");
        co_return;
      }
    }
    outcome.set_value("time limit reached");
  });
  ASSERT_EQ(outcome.get_future().get(), "recorded");

  json got = json::parse(common::files::read_file(record).value());
  const std::string origin = "chrome-extension://" + std::string(runtime_engine::browser::kAutomationExtensionId) + "/";
  ASSERT_FALSE(got["argv"].empty());
  EXPECT_EQ(got["argv"][0], origin);
  EXPECT_EQ(got["message"], json({{"kind", "hello"}, {"nonce", nonce}}));
  // Dropping the handle ends the browser.
}

}  // namespace
