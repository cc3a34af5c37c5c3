#include <stdexcept>
#include <string>

#include "automation-bridge/lib/messages.hpp"
#include "automation-bridge/tests/bridge_fixture.hpp"
#include "automation-bridge/tests/stderr_capture.hpp"
#include "common/json/json_fast.hpp"

namespace test {
namespace {

Json parse(const std::optional<std::string>& line) {
  EXPECT_TRUE(line);
  return Json::parse(line.value_or("null"));
}

std::string result_line(const std::string& session, const std::string& command) {
  return Json{{"kind", "result"},
              {"sessionId", session},
              {"commandId", command},
              {"state", "finished"},
              {"output", {{"title", "Loopback"}}}}
      .dump();
}

TEST_F(BridgeTest, ExecuteSendsSortedCompactNodeAndReturnsTheWholeResult) {
  auto client = paired_client("s1");
  auto call = start_execute(
      "s1", "c1", Json::parse(R"({"type":"page.title","id":"n1","config":{"z":1,"a":1e3,"B":[{"y":2,"x":1}]}})"));
  EXPECT_EQ(client->read_line(),
            "{\"commandId\":\"c1\",\"deadlineAt\":\"2026-01-01T00:00:00Z\",\"kind\":\"execute\",\"node\":{\"config\":"
            "{\"B\":[{\"x\":1,\"y\":2}],\"a\":1000.0,\"z\":1},\"id\":\"n1\",\"type\":\"page.title\"},\"sessionId\":"
            "\"s1\"}\n");
  // Results for another session or without a command id change nothing.
  client->send_line(result_line("s2", "c1"));
  client->send_line(R"({"kind":"result","sessionId":"s1"})");
  client->send_line(result_line("s1", "c1"));
  auto result = call.get();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, Json::parse(result_line("s1", "c1")));
}

// The longest line the native host can write is read whole: a message of
// the largest size it takes, written again compactly, where every number
// grows the most it can. One byte past the ceiling ends the connection before
// the program holds it.
TEST_F(BridgeTest, APairedLineHasACeilingAboveAnyMessageTheNativeHostPassesOn) {
  // Tens of megabytes of numbers take a while to arrive and be read on a busy
  // machine: the product's wait for the result.
  use_patient_bridge();
  if (HasFatalFailure()) return;
  auto client = paired_client("s1");
  auto call = start_execute("s1", "c1", Json::object());
  ASSERT_TRUE(client->read_line());
  const std::string head = R"({"commandId":"c1","kind":"result","output":[)", tail = R"(1E14],"sessionId":"s1"})";
  const std::size_t numbers = (automation_bridge::kMaxExtensionMessage - head.size() - tail.size()) / 5 + 1;
  std::string message = head;
  for (std::size_t i = 1; i < numbers; ++i) message += "1E14,";
  message += tail;
  ASSERT_LE(message.size(), automation_bridge::kMaxExtensionMessage);
  // As the native host passes it on.
  const std::string line = common::json::write_compact_fast(*common::json::parse_fast(message));
  EXPECT_GT(line.size(), 3 * automation_bridge::kMaxExtensionMessage);
  client->send_line(line);
  auto result = call.get();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["output"].size(), numbers);
  EXPECT_EQ((*result)["output"][0], 1e14);

  StderrCapture capture(folder.path() / "stderr");
  try {
    client->send_line('"' + std::string(automation_bridge::kMaxPairedLine - 1, 'a') + '"');  // one byte past
  } catch (const std::runtime_error&) {
    // closed by the bridge while the line was still arriving
  }
  EXPECT_TRUE(client->closed_by_peer());
  const std::string told =
      "automation bridge connection: line exceeds " + std::to_string(automation_bridge::kMaxPairedLine) + " bytes";
  EXPECT_NE(capture.wait_for(told).find(told), std::string::npos);
}

TEST_F(BridgeTest, ExecuteOfAnUnpairedSessionFailsAtOnce) {
  auto result = run(runtime, bridge->execute("s1", "c1", Json::object(), ""));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "automation extension is not paired");
}

TEST_F(BridgeTest, AssetTravelsAheadInPiecesThatRebuildIt) {
  auto client = paired_client("s1");
  const std::string asset = std::string(400'000, 'a') + "b";
  auto call =
      start_execute("s1", "c1", {{"type", "browser.uploadRef"}, {"config", {{"mcp", true}, {"assetsJson", asset}}}});
  std::string rebuilt;
  for (int index = 0; index < 2; ++index) {
    Json chunk = parse(client->read_line());
    EXPECT_EQ(chunk["kind"], "assetChunk");
    EXPECT_EQ(chunk["commandId"], "c1");
    EXPECT_EQ(chunk["sessionId"], "s1");
    EXPECT_EQ(chunk["index"], index);
    EXPECT_EQ(chunk["total"], 2);
    rebuilt += chunk["data"].get<std::string>();
  }
  EXPECT_EQ(rebuilt, asset);
  Json execute = parse(client->read_line());
  EXPECT_EQ(execute["kind"], "execute");
  EXPECT_EQ(execute["node"], Json({{"type", "browser.uploadRef"}, {"config", {{"mcp", true}}}}));
  client->send_line(result_line("s1", "c1"));
  EXPECT_TRUE(call.get());
}

TEST_F(BridgeTest, UnansweredCommandEndsAsResultUnknownAndALateResultIsDropped) {
  auto client = paired_client("s1");
  auto call = start_execute("s1", "c1", {{"type", "page.title"}});
  ASSERT_TRUE(client->read_line());
  auto result = call.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "automation command result unknown");

  // The late answer finds nobody; the next command is answered normally.
  client->send_line(result_line("s1", "c1"));
  auto next = start_execute("s1", "c2", {{"type", "page.title"}});
  EXPECT_EQ(parse(client->read_line())["commandId"], "c2");
  client->send_line(result_line("s1", "c2"));
  auto answered = next.get();
  ASSERT_TRUE(answered);
  EXPECT_EQ((*answered)["commandId"], "c2");
}

TEST_F(BridgeTest, ANewConnectionTakesOverTheSession) {
  auto first = paired_client("s1");
  auto second = paired_client("s1");
  // The older connection's queue closed with its last sender: it is ended.
  EXPECT_TRUE(first->closed_by_peer());

  auto call = start_execute("s1", "c1", {{"type", "page.title"}});
  EXPECT_EQ(parse(second->read_line())["commandId"], "c1");
  second->send_line(result_line("s1", "c1"));
  EXPECT_TRUE(call.get());
  // The older connection's end left the session with the newer one.
  EXPECT_TRUE(run(runtime, bridge->wait_paired("s1")));
}

// The command's result can no longer come once its connection has ended:
// the call fails then, not when its wait runs out.
TEST_F(BridgeTest, ADisconnectFailsTheWaitingCommandAtOnce) {
  use_patient_bridge();
  if (HasFatalFailure()) return;
  auto client = paired_client("s1");
  auto call = start_execute("s1", "c1", {{"type", "page.title"}});
  ASSERT_TRUE(client->read_line());
  client->close();
  auto result = call.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "automation command result unknown: the automation extension disconnected");
}

// The browser hands the extension no message above its limit, and the
// native host could only stop: such a command is refused before anything of
// it is sent, and the session stays paired.
TEST_F(BridgeTest, ACommandLongerThanTheBrowserPassesIsRefusedUnsent) {
  auto client = paired_client("s1");
  const auto node_of = [](std::size_t text) {
    return Json{{"type", "page.type"}, {"config", {{"text", std::string(text, 'a')}}}};
  };
  const std::size_t overhead =
      automation_bridge::line_of(automation_bridge::execute_message("s1", "c", node_of(0), "2026-01-01T00:00:00Z"))
          .size() -
      1;
  const std::size_t limit = automation_bridge::kMaxBrowserMessage;
  struct Case {
    const char* name;
    std::string command;
    std::size_t text;
    bool sent;
  };
  const Case cases[] = {{"at the limit", "c", limit - overhead, true},
                        {"one byte over", "c", limit - overhead + 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto call = start_execute("s1", c.command, node_of(c.text));
    if (c.sent) {
      auto line = client->read_line();
      ASSERT_TRUE(line);
      EXPECT_EQ(line->size(), limit + 1);
      client->send_line(result_line("s1", c.command));
      EXPECT_TRUE(call.get());
    } else {
      auto result = call.get();
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(),
                "automation command is too large for the extension (1000001 bytes; the browser passes "
                "at most 1000000)");
    }
  }
  // Nothing of the refused command went out: the next line is the next command's.
  auto next = start_execute("s1", "c2", {{"type", "page.title"}});
  EXPECT_EQ(parse(client->read_line())["commandId"], "c2");
  client->send_line(result_line("s1", "c2"));
  EXPECT_TRUE(next.get());
}

}  // namespace
}  // namespace test
