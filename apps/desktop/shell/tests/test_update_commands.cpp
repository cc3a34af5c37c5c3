// The update commands dispatched side by side, which the one-at-a-time
// harness cannot do: the update lock refuses a second operation at once, and
// a running account browser blocks the installation without losing the
// download.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <random>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "apps/desktop/shell/lib/shell_core.hpp"
#include "apps/desktop/shell/state/app_state.hpp"
#include "common/base64.hpp"
#include "common/files.hpp"
#include "common/runtime.hpp"
#include "common/tests/test_folder.hpp"
#include "tests/standin-service/standin.hpp"
#include "window-layer/headless_app.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kRelease = "3f2b8c1e-5a4d-4e6f-9b7a-0c1d2e3f4a5b";
constexpr const char* kBusy = "更新操作正在进行";

std::string read_base64(const fs::path& path) { return common::base64::encode(*common::files::read_file(path)); }

void run_checked(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

class UpdateCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kFolderVariables) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      ::setenv(name, temp_.path().c_str(), 1);
    }
    ::setenv("OSTRELIN_API_CA_FILE", service_.ca_file().c_str(), 1);
    const fs::path key = temp_.path() / "key";
    const fs::path package = temp_.path() / "package.bin";
    run_checked("minisign -G -W -p " + key.string() + ".pub -s " + key.string() + ".sec </dev/null >/dev/null");
    std::string bytes(512 * 1024, '\0');
    std::mt19937 random(7);
    for (auto& byte : bytes) byte = static_cast<char>(random());
    std::ofstream(package, std::ios::binary) << bytes;
    run_checked("minisign -S -s " + key.string() + ".sec -m " + package.string() + " </dev/null >/dev/null");

    service_.set_data({{"desktopUpdate",
                        {{"version", "1.0.0"},
                         {"url", service_.https_url("/api/v1/desktop-updates/packages/pkg")},
                         {"signature", read_base64(package.string() + ".minisig")}}},
                       {"desktopUpdatePackages", {{"pkg", {{"file", package.string()}, {"chunkDelayMs", 150}}}}}});

    shell::Config config;
    config.deployment = {"0.1.24", service_.https_url("/api/v1"), "https://downloads.invalid",
                         read_base64(key.string() + ".pub")};
    auto core = shell::ShellCore::start(runtime_, app_, std::move(config));
    ASSERT_TRUE(core) << core.error();
    core_ = std::move(*core);
  }

  void TearDown() override {
    runtime_.stop();
    ::unsetenv("OSTRELIN_API_CA_FILE");
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name, value->c_str(), 1);
      else ::unsetenv(name);
    }
  }

  std::future<shell::Outcome> dispatch(const std::string& name) {
    auto promise = std::make_shared<std::promise<shell::Outcome>>();
    auto answer = promise->get_future();
    core_->dispatcher().dispatch(shell::Invocation{name, json{{"releaseId", kRelease}}},
                                 [promise](shell::Outcome outcome) { promise->set_value(std::move(outcome)); });
    return answer;
  }

  shell::Outcome call(const std::string& name, std::chrono::seconds limit = std::chrono::seconds(30)) {
    auto answer = dispatch(name);
    if (answer.wait_for(limit) != std::future_status::ready) throw std::runtime_error(name + " did not answer");
    return answer.get();
  }

  template <class Awaitable>
  auto run(Awaitable work) {
    return boost::asio::co_spawn(runtime_.io(), std::move(work), boost::asio::use_future).get();
  }

  static constexpr const char* kFolderVariables[] = {"XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"};
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
  test::TempFolder temp_;
  test::Standin service_;
  common::Runtime runtime_;
  window_layer::HeadlessApp app_{temp_.path(), nullptr};
  std::unique_ptr<shell::ShellCore> core_;
};

TEST_F(UpdateCommands, SecondOperationFailsAtOnceWhileADownloadRuns) {
  auto first = dispatch("download_desktop_update");
  service_.wait_received("/api/v1/desktop-updates/packages/pkg", [](const json& seen) { return !seen.empty(); });
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(call("download_desktop_update"), std::unexpected(shell::OrderedJson(kBusy)));
  EXPECT_EQ(call("install_desktop_update"), std::unexpected(shell::OrderedJson(kBusy)));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
  ASSERT_EQ(first.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(first.get(), shell::Outcome(nullptr));
  EXPECT_EQ(service_.received("/api/v1/desktop-updates/manifest").size(), 1u);
}

TEST_F(UpdateCommands, RunningAccountBrowserBlocksInstallationUntilItStops) {
  ASSERT_EQ(call("download_desktop_update"), shell::Outcome(nullptr));
  auto& app_state = core_->states().get<shell::AppState>();
  auto child = common::process::ProcessCommand("sleep").arg("60").spawn();
  ASSERT_TRUE(child);
  auto add_browser = [&]() -> boost::asio::awaitable<void> {
    auto writing = app_state.registry.account_entries()->write();
    auto entries = co_await std::move(writing);
    auto request = std::make_shared<browser_protocol::StartAccountRequest>();
    request->headless = true;
    runtime_engine::RuntimeEntry entry{std::move(*child), {}, {}, nullptr, std::nullopt, {}, request, 0, false};
    entry.snapshot.account_id = "a";
    entry.snapshot.status = runtime_engine::RuntimeStatus::running;
    entries->emplace("a", std::move(entry));
  };
  run(add_browser());

  EXPECT_EQ(call("install_desktop_update"),
            std::unexpected(shell::OrderedJson("请先在账号列表停止本机浏览器、完成任务并同步数据，再安装更新")));
  // The gate was given back.
  EXPECT_TRUE(app_state.gate.try_read());

  auto stop_browser = [&]() -> boost::asio::awaitable<void> {
    auto writing = app_state.registry.account_entries()->write();
    auto entries = co_await std::move(writing);
    entries->at("a").snapshot.status = runtime_engine::RuntimeStatus::stopped;
  };
  run(stop_browser());
  // The pending download is still there: the installation gets past every
  // check up to the program folder, which a test executable does not have.
  EXPECT_EQ(call("install_desktop_update"), std::unexpected(shell::OrderedJson("此安装位置不支持自动更新，请手动下载安装")));
}

}  // namespace
