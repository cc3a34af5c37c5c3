// The update commands dispatched side by side, which the one-at-a-time
// harness cannot do: the update lock refuses a second operation at once, and
// a running account browser blocks the installation without losing the
// download.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "apps/desktop/shell/state/app_state.hpp"
#include "apps/desktop/shell/tests/shell_fixture.hpp"
#include "common/base64.hpp"
#include "common/io/files.hpp"
#include "tests/standin-service/standin.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A valid UUID, as endpoint requires of a release id; every update command in these tests sends
// it.
constexpr const char* kRelease = "3f2b8c1e-5a4d-4e6f-9b7a-0c1d2e3f4a5b";
// The refusal text given while another update operation holds the lock.
constexpr const char* kBusy = "更新操作正在进行";

// Base64 of a file's bytes, the form both the deployment's public key and the manifest signature
// take here.
std::string read_base64(const fs::path& path) { return common::base64::encode(*common::files::read_file(path)); }

// Runs a shell command and fails on a non-zero exit status. Callers redirect input and output so
// the tool neither waits for input nor prints.
void run_checked(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

class UpdateCommands : public test::ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    ::setenv("OSTRELIN_API_CA_FILE", service_.ca_file().c_str(), 1);
    const fs::path key = temp_.path() / "key";
    const fs::path package = temp_.path() / "package.bin";
    // Generates a key pair without a password, then signs a 512 KiB package filled from a fixed
    // seed, so every run signs the same bytes.
    run_checked("minisign -G -W -p " + key.string() + ".pub -s " + key.string() + ".sec </dev/null >/dev/null");
    std::string bytes(512 * 1024, '\0');
    std::mt19937 random(7);
    for (auto& byte : bytes) byte = static_cast<char>(random());
    std::ofstream(package, std::ios::binary) << bytes;
    run_checked("minisign -S -s " + key.string() + ".sec -m " + package.string() + " </dev/null >/dev/null");

    // The manifest offers version 1.0.0 with the package URL and its signature. The package is
    // served in chunks delayed by 150 ms, so a download runs long enough for other commands to
    // meet the lock.
    service_.set_data({{"desktopUpdate",
                        {{"version", "1.0.0"},
                         {"url", service_.https_url("/api/v1/desktop-updates/packages/pkg")},
                         {"signature", read_base64(package.string() + ".minisig")}}},
                       {"desktopUpdatePackages", {{"pkg", {{"file", package.string()}, {"chunkDelayMs", 150}}}}}});

    shell::Config config;
    // Installed version, test API base, a download address and the base64 public key; the
    // non-blank key makes auto_update_supported true.
    config.deployment = {"0.1.24", service_.https_url("/api/v1"), "https://downloads.invalid",
                         read_base64(key.string() + ".pub")};
    start_core(std::move(config));
  }

  void TearDown() override {
    ShellFixture::TearDown();
    ::unsetenv("OSTRELIN_API_CA_FILE");
  }

  // Every update command in these tests takes only the release id as arguments.
  std::future<shell::Outcome> dispatch(const std::string& name) { return ShellFixture::dispatch(name, release()); }
  shell::Outcome call(const std::string& name) { return ShellFixture::call(name, release()); }
  static json release() { return {{"releaseId", kRelease}}; }

  test::Standin service_;
};

TEST_F(UpdateCommands, SecondOperationFailsAtOnceWhileADownloadRuns) {
  auto first = dispatch("download_desktop_update");
  // Waits until the package request has arrived, so the first download is running while the next
  // two calls are made.
  service_.wait_received("/api/v1/desktop-updates/packages/pkg", [](const json& seen) { return !seen.empty(); });
  EXPECT_EQ(call("download_desktop_update"), std::unexpected(shell::OrderedJson(kBusy)));
  EXPECT_EQ(call("install_desktop_update"), std::unexpected(shell::OrderedJson(kBusy)));
  // Both answered while the first download still runs.
  EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  // The held download still completes normally afterwards.
  ASSERT_EQ(first.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(first.get(), shell::Outcome(nullptr));
  // Only one manifest fetch happened, so the refused calls never reached the update check.
  EXPECT_EQ(service_.received("/api/v1/desktop-updates/manifest").size(), 1u);
}

TEST_F(UpdateCommands, RunningAccountBrowserBlocksInstallationUntilItStops) {
  ASSERT_EQ(call("download_desktop_update"), shell::Outcome(nullptr));
  // A running account browser makes the installation refuse.
  add_browser("a", "", runtime_engine::RuntimeStatus::running);

  EXPECT_EQ(call("install_desktop_update"),
            std::unexpected(shell::OrderedJson("请先在账号列表停止本机浏览器、完成任务并同步数据，再安装更新")));
  // The gate was given back.
  EXPECT_TRUE(core_->states().get<shell::AppState>().gate.try_read());

  // Marking the same browser stopped lets the installation get past the browser check.
  add_browser("a", "", runtime_engine::RuntimeStatus::stopped);
  // The pending download is still there: the installation gets past every
  // check up to the program folder, which a test executable does not have.
  EXPECT_EQ(call("install_desktop_update"),
            std::unexpected(shell::OrderedJson("此安装位置不支持自动更新，请手动下载安装")));
}

}  // namespace
