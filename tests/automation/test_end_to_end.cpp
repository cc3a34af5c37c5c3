// An automation extension inside a real browser reaches the bridge through the
// native host, pairs with its session by the one-time nonce and runs nodes.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "automation-bridge/lib/bridge.hpp"
#include "common/async/runtime.hpp"
#include "runtime-engine/browser/automation.hpp"
#include "runtime-engine/browser/launcher.hpp"
#include "runtime-engine/tests/request_fixture.hpp"
#include "tests/automation/loopback_page.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/test_folder.hpp"
#include "tests/support/wait_until.hpp"

namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using automation_bridge::Bridge;
using nlohmann::json;

// Root of the source tree, given by the build, used to find the browser wrapper and the extension.
const fs::path kSource = OSTRELIN_SOURCE_DIR;

// Blocks the calling thread until the coroutine, spawned on the runtime's I/O context, finishes;
// get rethrows anything the coroutine threw.
template <class Awaitable>
auto run(common::Runtime& runtime, Awaitable awaitable) {
  return asio::co_spawn(runtime.io(), std::move(awaitable), asio::use_future).get();
}

TEST(AutomationEndToEnd, ExtensionPairsThroughTheNativeHostAndRunsNodes) {
  if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "no /usr/bin/chromium";
  test::TempFolder temp;
  fs::create_directories(temp.path() / "tmp");
  // The bridge and the native host (the browser's child) find each other here.
  test::ScopedEnv tmpdir("TMPDIR", (temp.path() / "tmp").string());
  // Unset for the length of the test, so values from the surrounding environment do not reach the
  // launcher or the browser it starts.
  test::ScopedEnv extension_env("OSTRELIN_AUTOMATION_EXTENSION_PATH", std::nullopt);
  test::ScopedEnv host_env("OSTRELIN_AUTOMATION_NATIVE_HOST_PATH", std::nullopt);

  common::Runtime runtime(2, 2);
  automation_bridge::Settings settings;
  // The discovery path follows TMPDIR, so the assertion below checks that it falls inside this
  // test's folder.
  settings.discovery_path = Bridge::default_discovery_path().value();
  ASSERT_EQ(settings.discovery_path, temp.path() / "tmp" / "ostrelin-automation-bridge.json");
  settings.pairing_checks = 1;  // each wait_paired below is one check
  auto bridge = run(runtime, Bridge::start_with_settings(runtime, settings));
  ASSERT_TRUE(bridge) << bridge.error().message();
  // Polls with no pause between tries; each try is itself one wait_paired check, and the result
  // says whether the paired state matched expected within limit.
  auto paired_within = [&](bool expected, std::chrono::seconds limit) {
    return test_support::wait_until([&] { return run(runtime, bridge->wait_paired("s1")).has_value() == expected; },
                                    limit, std::chrono::milliseconds(0));
  };
  auto nonce = run(runtime, bridge->prepare("s1"));
  ASSERT_TRUE(nonce);

  auto request = test::account_request(temp.path());
  request.headless = true;
  // The one-time nonce travels on the bootstrap URL, which is how the extension in this browser
  // pairs with session s1.
  request.automation_bootstrap_url = runtime_engine::browser::bootstrap_prefix() + *nonce;
  runtime_engine::BrowserLauncher launcher(kSource / "tests/browser-wrapper/chromium");
  launcher.configure_automation_paths(kSource / "automation-extension", OSTRELIN_NATIVE_HOST);
  auto browser = launcher.launch(request, std::nullopt);
  ASSERT_TRUE(browser) << browser.error().display();

  // Up to a minute, because pairing has to wait for the browser, its extension and the native host
  // to start.
  ASSERT_TRUE(paired_within(true, std::chrono::seconds(60)));

  test::LoopbackPage page("Loopback Page");
  auto navigated =
      run(runtime, bridge->execute("s1", "c1", {{"type", "browser.navigate"}, {"config", {{"url", page.url()}}}}, ""));
  ASSERT_TRUE(navigated) << navigated.error();
  EXPECT_EQ((*navigated)["kind"], "result");
  EXPECT_EQ((*navigated)["sessionId"], "s1");
  EXPECT_EQ((*navigated)["commandId"], "c1");
  EXPECT_EQ((*navigated)["state"], "finished") << navigated->dump();
  // The title shows that the browser loaded this server's page.
  EXPECT_EQ((*navigated)["output"]["title"], "Loopback Page");

  // An asset in two pieces, cut inside a multi-byte character of its file
  // name, comes back whole: the page's file input gets the full name.
  auto input = run(runtime, bridge->execute("s1", "c-input",
                                            {{"type", "browser.javascript"},
                                             {"config",
                                              {{"code",
                                                "document.body.insertAdjacentHTML('beforeend', "
                                                "'<input type=file id=photo>');"}}}},
                                            ""));
  ASSERT_TRUE(input) << input.error();
  EXPECT_EQ((*input)["state"], "finished") << input->dump();
  const std::string head = R"([{"dataUrl":"data:text/plain;base64,YQ==","filename":")";
  // The head and the run of 'a' together fill 399,999 bytes, so the three-byte character spans
  // bytes 399,999 to 400,001 of the asset.
  const std::string filename = std::string(399'999 - head.size(), 'a') + "\xE4\xBD\xA0.txt";
  const std::string asset = head + filename + R"("}])";
  auto uploaded = run(
      runtime, bridge->execute("s1", "c2",
                               {{"type", "browser.upload"},
                                {"config", {{"selector", "#photo"}, {"assetsFormat", "json"}, {"assetsJson", asset}}}},
                               ""));
  ASSERT_TRUE(uploaded) << uploaded.error();
  // The reply carries the whole 400,000-byte name, so only the start of the dump goes to the log.
  EXPECT_EQ((*uploaded)["state"], "finished") << uploaded->dump().substr(0, 400);
  EXPECT_EQ((*uploaded)["output"]["filename"], filename);

  // Once the browser is gone, its extension's connection ends with it.
  ASSERT_TRUE(browser->kill());
  // The browser's exit should end the pairing, so wait_paired must start failing within 30
  // seconds.
  ASSERT_TRUE(paired_within(false, std::chrono::seconds(30)));
  auto after = run(runtime, bridge->execute("s1", "c3", {{"type", "browser.read"}}, ""));
  ASSERT_FALSE(after);
  // Once the extension is unpaired, execute fails with this exact text.
  EXPECT_EQ(after.error(), "automation extension is not paired");
}

}  // namespace
