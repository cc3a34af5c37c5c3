// Recording batches of a fake extension: the bridge's acknowledgements and
// the arming of a session's recorder.
#include <chrono>
#include <filesystem>
#include <string>

#include "automation-bridge/tests/bridge_fixture.hpp"
#include "common/io/files.hpp"

namespace test {
namespace {

constexpr const char* kRecording = "9a8b7c6d-0000-4111-a222-333344445555";

std::string batch_line(const std::string& session, const Json& batch_id, Json events, bool finished = false) {
  Json batch = {{"kind", "recordingBatch"},
                {"sessionId", session},
                {"recordingId", kRecording},
                {"events", std::move(events)},
                {"finished", finished}};
  if (!batch_id.is_null()) batch["batchId"] = batch_id;
  return batch.dump();
}

class RecordingAcks : public BridgeTest {
 protected:
  // The recording's file; one folder per session when several record.
  std::filesystem::path target(const std::string& session = "") const {
    return folder.path() / "recordings" / session / (std::string(kRecording) + ".json");
  }

  std::expected<void, std::string> arm(const std::string& session, const std::filesystem::path& file) {
    return run(runtime, bridge->arm_recording(session, file, {{"id", kRecording}, {"sessionId", session}}));
  }
  std::expected<void, std::string> arm(const std::string& session) { return arm(session, target()); }
};

TEST_F(RecordingAcks, EachBatchIsStoredThenAcknowledged) {
  ASSERT_TRUE(arm("s1"));
  auto client = paired_client("s1");
  client->send_line(batch_line("s1", "b1", {{{"id", "e1"}}, {{"id", "e2"}}}));
  EXPECT_EQ(client->read_line(), "{\"batchId\":\"b1\",\"error\":null,\"kind\":\"recordingAck\",\"ok\":true}\n");
  EXPECT_EQ(common::files::read_file(target()).value_or(""),
            "{\"events\":[{\"id\":\"e1\"},{\"id\":\"e2\"}],\"id\":\"9a8b7c6d-0000-4111-a222-333344445555\","
            "\"sessionId\":\"s1\",\"state\":\"interrupted\"}");

  client->send_line(batch_line("s1", {{"n", 7}}, {{{"id", ""}}}));
  EXPECT_EQ(client->read_line(),
            "{\"batchId\":{\"n\":7},\"error\":\"invalid event id\",\"kind\":\"recordingAck\",\"ok\":false}\n");
  client->send_line(batch_line("s1", nullptr, {{{"id", "e3"}}}, true));
  EXPECT_EQ(client->read_line(), "{\"batchId\":null,\"error\":null,\"kind\":\"recordingAck\",\"ok\":true}\n");
}

TEST_F(RecordingAcks, BatchWithoutRecorderOrForAnotherSessionIsNotAnswered) {
  ASSERT_TRUE(arm("s1"));
  auto client = paired_client("s2");
  client->send_line(batch_line("s2", "b1", {{{"id", "e1"}}}));  // s2 has no recorder
  client->send_line(batch_line("s1", "b2", {{{"id", "e1"}}}));  // not this connection's session
  // The next line answers the request sent after them.
  client->send_line(R"({"kind":"mediaRequest","sessionId":"s2","requestId":"marker","operation":"list"})");
  auto next = client->read_line();
  ASSERT_TRUE(next);
  EXPECT_NE(next->find("\"requestId\":\"marker\""), std::string::npos) << *next;
  EXPECT_FALSE(std::filesystem::exists(target()));
}

TEST_F(RecordingAcks, ActiveRecorderRefusesASecondArmUntilFinished) {
  ASSERT_TRUE(arm("s1"));
  auto again = arm("s1");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "recording already active");
  EXPECT_TRUE(arm("s2"));  // other sessions are independent

  auto client = paired_client("s1");
  client->send_line(batch_line("s1", 1, {{{"id", "e1"}}}, true));
  EXPECT_EQ(client->read_line(), "{\"batchId\":1,\"error\":null,\"kind\":\"recordingAck\",\"ok\":true}\n");
  ASSERT_TRUE(arm("s1"));
  // The new recorder starts empty: the old event id is new to it.
  std::filesystem::remove(target());
  client->send_line(batch_line("s1", 2, {{{"id", "e1"}}}));
  EXPECT_EQ(client->read_line(), "{\"batchId\":2,\"error\":null,\"kind\":\"recordingAck\",\"ok\":true}\n");
  EXPECT_NE(common::files::read_file(target()).value_or("").find("\"state\":\"interrupted\""), std::string::npos);
}

TEST_F(RecordingAcks, APeerThatStopsReadingHoldsUpNoOtherSessionAndIsEnded) {
  auto quick = settings();
  quick.write_wait = std::chrono::milliseconds(1000);
  use_bridge(quick);
  ASSERT_TRUE(arm("s1", target("s1")));
  ASSERT_TRUE(arm("s2", target("s2")));
  // A peer that reads nothing through a small buffer: the acknowledgement of a
  // batch whose id is larger than every buffer on the way can never be written
  // whole. Its batch is stored before that write begins.
  auto stuck = paired_client("s1", 4096);
  stuck->send_line(batch_line("s1", std::string(12 << 20, 'x'), {{{"id", "e1"}}}));
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(target("s1")); }));

  auto other = paired_client("s2");
  other->send_line(batch_line("s2", "b1", {{{"id", "e1"}}}));
  EXPECT_EQ(other->read_line(), "{\"batchId\":\"b1\",\"error\":null,\"kind\":\"recordingAck\",\"ok\":true}\n");
  EXPECT_TRUE(std::filesystem::exists(target("s2")));
  // Once the write's time has passed the peer is ended, still without reading.
  EXPECT_TRUE(eventually([&] { return !run(runtime, bridge->wait_paired("s1")); }));
  EXPECT_TRUE(stuck->closed_by_peer());
}

}  // namespace
}  // namespace test
