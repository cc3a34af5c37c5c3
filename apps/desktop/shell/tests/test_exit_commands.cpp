// After an approved exit the program ends; until it has, no account browser
// or disposable session may start.
#include "apps/desktop/shell/tests/shell_fixture.hpp"

namespace {

using nlohmann::json;

class ExitCommands : public test::ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    start_core(shell::Config{});
  }

  json request(const std::string& session, bool ephemeral) const {
    const std::string folder = (temp_.path() / session).string();
    json request = {
        {"accountId", "acct-" + session},
        {"platform", "instagram"},
        {"environmentOs", "macos"},
        {"fingerprintConfig", json::object()},
        {"fingerprintDigest", "sha256:digest"},
        {"userDataPath", folder + "/user-data"},
        {"cachePath", folder + "/cache"},
        {"downloadPath", folder + "/downloads"},
        {"connection", {{"mode", "direct"}}},
        {"lease", {{"leaseId", "lease-1"}, {"sessionId", session}, {"deviceId", "device-1"}, {"fencingToken", 7}}},
        {"headless", true}};
    if (ephemeral) {
      request["userDataMode"] = "ephemeral";
      request["fingerprintSeed"] = "seed-" + session;
    }
    return {{"request", request}};
  }
};

TEST_F(ExitCommands, AnApprovedExitRefusesNewBrowsersAndSessions) {
  ASSERT_EQ(call("finish_desktop_exit"), shell::Outcome(nullptr));
  EXPECT_EQ(app_.exit_code(), 0);

  const shell::OrderedJson exiting = {{"code", "USER_DATA_SYNC_FAILED"}, {"message", "客户端正在退出，无法启动浏览器"}};
  EXPECT_EQ(call("start_account", request("s1", false)), std::unexpected(exiting));
  EXPECT_EQ(call("start_ephemeral_session", request("s2", true)), std::unexpected(exiting));
  // A second exit while the program has not ended yet finds nothing to stop and asks again.
  EXPECT_EQ(call("finish_desktop_exit"), shell::Outcome(nullptr));
  EXPECT_EQ(call("list_ephemeral_sessions"), shell::Outcome(shell::OrderedJson::array()));
}

}  // namespace
