// The refusals of arming a recording, for browsers in states that only a
// registry entry made by the test can show (a start under way, another
// session), and for an extension that cannot start recording; the listing of
// local recordings while a document is slow to read or deleted meanwhile.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "apps/desktop/shell/commands/recordings.hpp"
#include "apps/desktop/shell/tests/shell_fixture.hpp"
#include "automation-bridge/lib/bridge.hpp"
#include "automation-bridge/lib/extension_origin.hpp"
#include "automation-bridge/tests/line_client.hpp"
#include "tests/support/wait_until.hpp"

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

class RecordingCommands : public test::ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    start_core(shell::Config{});
  }

  void TearDown() override {
    client_.reset();
    ShellFixture::TearDown();
  }

  void add_browser(const std::string& session, runtime_engine::RuntimeStatus status) {
    ShellFixture::add_browser(kAccount, session, status);
  }

  // Pairs a fake extension with the session through the shell's bridge.
  void pair(const std::string& session) {
    auto& bridge = core_->states().get<automation_bridge::Bridge>();
    auto nonce = run(bridge.prepare(session));
    ASSERT_TRUE(nonce);
    client_ = std::make_unique<test::LineClient>(bridge.port(), 10);
    client_->send_line(
        json{{"kind", "hello"}, {"nonce", *nonce}, {"origin", automation_bridge::extension_origin()}}.dump());
    ASSERT_TRUE(client_->read_line());
  }

  static json arm_args(const std::string& account = kAccount, const std::string& organization = kOrg) {
    return {{"accountId", account}, {"sessionId", kSession}, {"organizationId", organization},
            {"userId", kUser},      {"name", "登录流程"},    {"platform", "web"}};
  }

  // Arms through the shell, answering the arming node as the extension would
  // with `state` (and `error_code` when given); gives the command's outcome.
  shell::Outcome arm_answering(const std::string& state, const std::string& error_code = "") {
    auto arming = dispatch("arm_automation_recording", arm_args());
    auto line = client_->read_line();
    EXPECT_TRUE(line);
    json execute = json::parse(line.value_or("{}"));
    EXPECT_EQ(execute["kind"], "execute");
    EXPECT_EQ(execute["deadlineAt"], "");
    EXPECT_EQ(execute["node"]["type"], "recording.arm");
    json result{{"kind", "result"}, {"sessionId", kSession}, {"commandId", execute["commandId"]}, {"state", state}};
    if (!error_code.empty()) result["errorCode"] = error_code;
    client_->send_line(result.dump());
    EXPECT_EQ(arming.wait_for(std::chrono::seconds(40)), std::future_status::ready);
    return arming.get();
  }

  std::unique_ptr<test::LineClient> client_;
};

TEST_F(RecordingCommands, ArmingRefusals) {
  EXPECT_EQ(call("arm_automation_recording", arm_args("")),
            std::unexpected(recording_error("invalid length: found 0")));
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
  EXPECT_EQ(arm_answering("failed", "recording_unavailable"),
            std::unexpected(recording_error("无法启动录制控件，请关闭录制浏览器后重试")));
  EXPECT_EQ(call("arm_automation_recording", arm_args()), std::unexpected(recording_error("recording already active")));
}

// A page that did not load is named as such, not as a control that cannot start.
TEST_F(RecordingCommands, PageThatDidNotLoadRefusesTheArmSayingSo) {
  add_browser(kSession, runtime_engine::RuntimeStatus::running);
  pair(kSession);
  EXPECT_EQ(arm_answering("failed", "page_unavailable"),
            std::unexpected(recording_error("录制页面无法打开，请检查网址或网络后重试")));
}

// The listing reads every document whole; a document that is slow to read (a
// pipe here, a large file on a slow disk in use) must not hold the thread that
// dispatches, which is the window's: the dispatch returns at once, other
// commands are answered meanwhile, and the listing answers once it has read.
TEST_F(RecordingCommands, ListingReadsItsDocumentsOffTheDispatchingThread) {
  auto folder = shell::commands::recordings_directory(app_, kOrg, kUser);
  ASSERT_TRUE(folder);
  std::filesystem::create_directories(*folder);
  const auto pipe = *folder / "8d1f6a2e-3b4c-4d5e-8f60-718293a4b5c6.json";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

  std::promise<std::future<shell::Outcome>> dispatched;
  auto returned = dispatched.get_future();
  std::thread window([&] {
    dispatched.set_value(dispatch("list_local_automation_recordings",
                                  {{"organizationId", kOrg}, {"userId", kUser}, {"accountId", kAccount}}));
  });
  const bool dispatch_returned = returned.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  EXPECT_TRUE(dispatch_returned) << "the listing held the dispatching thread";
  if (dispatch_returned) {
    EXPECT_EQ(call("health"), shell::Outcome(OrderedJson{{"status", "ok"}, {"service", "ostrelin-desktop"}}));
  }

  const std::string document = std::string(R"({"accountId":")") + kAccount + R"(","events":[],"id":"r1"})";
  const int writer = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  EXPECT_EQ(::write(writer, document.data(), document.size()), static_cast<ssize_t>(document.size()));
  ::close(writer);
  window.join();
  auto listing = returned.get();
  ASSERT_EQ(listing.wait_for(std::chrono::seconds(40)), std::future_status::ready);
  auto documents = listing.get();
  ASSERT_TRUE(documents) << documents.error().dump();
  ASSERT_EQ(documents->size(), 1u);
  EXPECT_EQ((*documents)[0]["id"], "r1");
}

// A document deleted after the listing read the folder's names, while the
// listing still read another (held here on a pipe), is passed over: the
// listing gives what is still there instead of failing whole.
TEST_F(RecordingCommands, ListingPassesOverDocumentsDeletedWhileItRuns) {
  auto folder = shell::commands::recordings_directory(app_, kOrg, kUser);
  ASSERT_TRUE(folder);
  std::filesystem::create_directories(*folder);
  // A pipe first and one last: whatever the folder's order, documents come after the first pipe read.
  const std::vector<std::filesystem::path> pipes{*folder / "00000000-0000-4000-8000-000000000001.json",
                                                 *folder / "ffffffff-ffff-4fff-8fff-ffffffffffff.json"};
  ASSERT_EQ(::mkfifo(pipes.front().c_str(), 0600), 0);
  std::vector<std::string> deleted;
  for (int i = 0; i < 20; ++i) {
    const auto id = "8d1f6a2e-3b4c-4d5e-8f60-" + std::to_string(718293000000 + i);
    deleted.push_back(id);
    std::ofstream(*folder / (id + ".json"))
        << R"({"accountId":")" << kAccount << R"(","events":[],"id":")" << id << R"("})";
  }
  ASSERT_EQ(::mkfifo(pipes.back().c_str(), 0600), 0);

  auto listing = dispatch("list_local_automation_recordings",
                          {{"organizationId", kOrg}, {"userId", kUser}, {"accountId", kAccount}});
  // Feeds whichever pipe not fed yet the listing has opened; the documents go once it waits on the first.
  std::set<std::filesystem::path> fed;
  auto feed_next_pipe = [&](const std::string& id) {
    int writer = -1;
    const bool opened = test_support::wait_until(
        [&] {
          for (const auto& pipe : pipes) {
            if (fed.contains(pipe)) continue;
            writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) return fed.insert(pipe).second;
          }
          return false;
        },
        std::chrono::seconds(30));
    if (!opened) return false;
    const std::string document = std::string(R"({"accountId":")") + kAccount + R"(","events":[],"id":")" + id + "\"}";
    const bool written = ::write(writer, document.data(), document.size()) == static_cast<ssize_t>(document.size());
    ::close(writer);
    return written;
  };
  ASSERT_TRUE(feed_next_pipe("held-1")) << "the listing never read a pipe";
  for (const auto& id : deleted) {
    EXPECT_EQ(
        call("delete_local_automation_recording", {{"organizationId", kOrg}, {"userId", kUser}, {"recordingId", id}}),
        shell::Outcome(OrderedJson(nullptr)));
  }
  ASSERT_TRUE(feed_next_pipe("held-2")) << "the listing stopped before the second pipe";
  ASSERT_EQ(listing.wait_for(std::chrono::seconds(40)), std::future_status::ready);
  auto documents = listing.get();
  ASSERT_TRUE(documents) << documents.error().dump();
  std::set<std::string> listed;
  for (const auto& document : *documents) listed.insert(document["id"].get<std::string>());
  EXPECT_TRUE(listed.contains("held-1") && listed.contains("held-2"));
}

}  // namespace
