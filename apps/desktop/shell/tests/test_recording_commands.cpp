// The refusals of arming a recording, for browsers in states that only a
// registry entry made by the test can show (a start under way, another
// session), and for an extension that cannot start recording.
#include <gtest/gtest.h>

#include <future>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "apps/desktop/shell/lib/shell_core.hpp"
#include "apps/desktop/shell/state/app_state.hpp"
#include "automation-bridge/lib/bridge.hpp"
#include "automation-bridge/lib/extension_origin.hpp"
#include "automation-bridge/tests/line_client.hpp"
#include "common/runtime.hpp"
#include "common/tests/test_folder.hpp"
#include "runtime-engine/tests/scoped_env.hpp"
#include "window-layer/headless_app.hpp"

namespace {

using nlohmann::json;
using shell::OrderedJson;

constexpr const char* kOrg = "67e55044-10b1-426f-9247-bb680e5fe0c8";
constexpr const char* kUser = "0f2e1a4c-6b1d-4a3e-9c55-2b7d8e9f0a11";
constexpr const char* kAccount = "5b6c7d8e-1111-4222-8333-944455556666";
constexpr const char* kSession = "lease-session-1";

OrderedJson recording_error(const std::string& message) {
  return OrderedJson{{"code", "RECORDING_ERROR"}, {"message", message}};
}

class RecordingCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"})
      folders_.push_back(std::make_unique<test::ScopedEnv>(name, temp_.path().string()));
    auto core = shell::ShellCore::start(runtime_, app_, shell::Config{});
    ASSERT_TRUE(core) << core.error();
    core_ = std::move(*core);
  }

  void TearDown() override {
    client_.reset();
    runtime_.stop();
  }

  template <class Awaitable>
  auto run(Awaitable work) {
    return boost::asio::co_spawn(runtime_.io(), std::move(work), boost::asio::use_future).get();
  }

  // An account browser in the registry (a sleeping stand-in process).
  void add_browser(const std::string& session, runtime_engine::RuntimeStatus status) {
    auto child = runtime_engine::ProcessCommand("sleep").arg("60").spawn();
    ASSERT_TRUE(child);
    auto& app_state = core_->states().get<shell::AppState>();
    auto add = [&]() -> boost::asio::awaitable<void> {
      auto writing = app_state.registry.account_entries()->write();
      auto entries = co_await std::move(writing);
      auto request = std::make_shared<browser_protocol::StartAccountRequest>();
      request->headless = true;
      runtime_engine::RuntimeEntry entry{std::move(*child), {}, {}, nullptr, std::nullopt, {}, request, 0, false};
      entry.snapshot.account_id = kAccount;
      entry.snapshot.session_id = session;
      entry.snapshot.status = status;
      entries->insert_or_assign(kAccount, std::move(entry));
    };
    run(add());
  }

  // Pairs a fake extension with the session through the shell's bridge.
  void pair(const std::string& session) {
    auto& bridge = core_->states().get<automation_bridge::Bridge>();
    auto nonce = run(bridge.prepare(session));
    ASSERT_TRUE(nonce);
    client_ = std::make_unique<test::LineClient>(bridge.port(), 10);
    client_->send_line(json{{"kind", "hello"}, {"nonce", *nonce}, {"origin", automation_bridge::extension_origin()}}.dump());
    ASSERT_TRUE(client_->read_line());
  }

  std::future<shell::Outcome> dispatch(const std::string& name, json args) {
    auto promise = std::make_shared<std::promise<shell::Outcome>>();
    auto answer = promise->get_future();
    core_->dispatcher().dispatch(shell::Invocation{name, std::move(args)},
                                 [promise](shell::Outcome outcome) { promise->set_value(std::move(outcome)); });
    return answer;
  }

  shell::Outcome call(const std::string& name, json args) {
    auto answer = dispatch(name, std::move(args));
    if (answer.wait_for(std::chrono::seconds(40)) != std::future_status::ready)
      throw std::runtime_error(name + " did not answer");
    return answer.get();
  }

  static json arm_args(const std::string& account = kAccount, const std::string& organization = kOrg) {
    return {{"accountId", account}, {"sessionId", kSession}, {"organizationId", organization}, {"userId", kUser},
            {"name", "登录流程"}, {"platform", "web"}};
  }

  // Arms through the shell, answering the arming node as the extension would
  // with `state`; gives the command's outcome.
  shell::Outcome arm_answering(const std::string& state) {
    auto arming = dispatch("arm_automation_recording", arm_args());
    auto line = client_->read_line();
    EXPECT_TRUE(line);
    json execute = json::parse(line.value_or("{}"));
    EXPECT_EQ(execute["kind"], "execute");
    EXPECT_EQ(execute["deadlineAt"], "");
    EXPECT_EQ(execute["node"]["type"], "recording.arm");
    client_->send_line(json{{"kind", "result"}, {"sessionId", kSession}, {"commandId", execute["commandId"]},
                            {"state", state}}.dump());
    EXPECT_EQ(arming.wait_for(std::chrono::seconds(40)), std::future_status::ready);
    return arming.get();
  }

  test::TempFolder temp_;
  std::vector<std::unique_ptr<test::ScopedEnv>> folders_;  // the program's folders, all in temp_
  common::Runtime runtime_;
  window_layer::HeadlessApp app_{temp_.path(), nullptr};
  std::unique_ptr<shell::ShellCore> core_;
  std::unique_ptr<test::LineClient> client_;
};

TEST_F(RecordingCommands, ArmingRefusals) {
  EXPECT_EQ(call("arm_automation_recording", arm_args("")), std::unexpected(recording_error("invalid length: found 0")));
  EXPECT_EQ(call("arm_automation_recording", arm_args()), std::unexpected(recording_error("账号浏览器未运行")));
  add_browser(kSession, runtime_engine::RuntimeStatus::starting);
  EXPECT_EQ(call("arm_automation_recording", arm_args()), std::unexpected(recording_error("账号浏览器未运行")));
  add_browser("another-session", runtime_engine::RuntimeStatus::running);
  EXPECT_EQ(call("arm_automation_recording", arm_args()), std::unexpected(recording_error("账号浏览器未运行")));

  add_browser(kSession, runtime_engine::RuntimeStatus::running);
  EXPECT_EQ(call("arm_automation_recording", arm_args(kAccount, "bad")),
            std::unexpected(recording_error("invalid length: found 3")));
  // No extension: the recorder stays armed, so the next arm is refused.
  EXPECT_EQ(call("arm_automation_recording", arm_args()),
            std::unexpected(recording_error("automation extension is not paired")));
  EXPECT_EQ(call("arm_automation_recording", arm_args()), std::unexpected(recording_error("recording already active")));

  auto missing = arm_args();
  missing.erase("platform");
  auto refused = call("arm_automation_recording", missing);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is_string());
}

TEST_F(RecordingCommands, ExtensionThatCannotStartRecordingRefusesTheArm) {
  add_browser(kSession, runtime_engine::RuntimeStatus::running);
  pair(kSession);
  EXPECT_EQ(arm_answering("failed"), std::unexpected(recording_error("无法启动录制控件，请关闭录制浏览器后重试")));
  EXPECT_EQ(call("arm_automation_recording", arm_args()), std::unexpected(recording_error("recording already active")));
}

}  // namespace
