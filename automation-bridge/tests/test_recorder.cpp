// Merging recorded event batches into the recording document and its file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "automation-bridge/recording/recorder.hpp"
#include "common/io/files.hpp"
#include "tests/support/test_folder.hpp"

namespace test {
namespace {

namespace fs = std::filesystem;
using automation_bridge::Recorder;
using nlohmann::json;

// Recording id that the batches carry and the recording file is named after.
constexpr const char* kRecording = "9a8b7c6d-0000-4111-a222-333344445555";

json event(const std::string& id) { return {{"id", id}, {"type", "click"}}; }

// Events e<from> through e<from+count-1>; for example, events(1, 2) gives e1 and e2.
json events(int from, int count) {
  json list = json::array();
  for (int n = from; n < from + count; ++n) list.push_back(event("e" + std::to_string(n)));
  return list;
}

// finished is JSON so a test can pass a non-boolean such as the string "true"; it defaults to
// false.
json batch(json list, json finished = false) {
  return {{"kind", "recordingBatch"},  {"sessionId", "s1"},
          {"recordingId", kRecording}, {"batchId", 1},
          {"events", std::move(list)}, {"finished", std::move(finished)}};
}

class RecorderTest : public ::testing::Test {
 protected:
  // Nested folders the fixture does not create; the recorder must make them on its first write.
  fs::path folder() const { return temp.path() / "recordings" / "org" / "user"; }
  fs::path file() const { return folder() / (std::string(kRecording) + ".json"); }
  std::string stored() const { return common::files::read_file(file()).value_or("<none>"); }

  TempFolder temp;
  // The given state "completed" is not what is first written: until a finished batch, the stored
  // state is "interrupted".
  Recorder recorder{file(),
                    {{"id", kRecording},
                     {"accountId", "a1"},
                     {"name", "登录"},
                     {"platform", "web"},
                     {"sessionId", "s1"},
                     {"state", "completed"}}};
};

TEST_F(RecorderTest, FirstBatchWritesTheWholeDocumentCompactAndSorted) {
  // A link planted under a fixed temporary name is never written through.
  fs::create_directories(folder());
  // The link target; it must still read "untouched" after the write.
  ASSERT_TRUE(common::files::write_file(temp.path() / "victim", "untouched"));
  fs::create_symlink(temp.path() / "victim", folder() / (std::string(kRecording) + ".tmp"));
  EXPECT_FALSE(recorder.finished());  // arming resets the state
  ASSERT_TRUE(
      recorder.accept(batch({{{"id", "e1"}, {"z", 1}, {"a", {{"y", 2}, {"b", 1}}}}, event("e2"), event("e3")})));
  // Keys are sorted at every level, nested objects included, with no whitespace.
  EXPECT_EQ(stored(),
            "{\"accountId\":\"a1\",\"events\":[{\"a\":{\"b\":1,\"y\":2},\"id\":\"e1\",\"z\":1},"
            "{\"id\":\"e2\",\"type\":\"click\"},{\"id\":\"e3\",\"type\":\"click\"}],"
            "\"id\":\"9a8b7c6d-0000-4111-a222-333344445555\",\"name\":\"登录\",\"platform\":\"web\","
            "\"sessionId\":\"s1\",\"state\":\"interrupted\"}");
  EXPECT_EQ(*common::files::read_file(temp.path() / "victim"), "untouched");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // Only the .json and the planted link remain, so the write used another temporary name and left
  // no file behind.
  EXPECT_EQ(names, (std::vector<std::string>{std::string(kRecording) + ".json", std::string(kRecording) + ".tmp"}))
      << "no temporary file left";
}

TEST_F(RecorderTest, StoredIdsAreSkippedAndABatchAddingNothingIsNotWrittenAgain) {
  ASSERT_TRUE(recorder.accept(batch(events(1, 2))));
  // Ids already stored and repeats within the batch are skipped; only e9 is added, once, after e1
  // and e2.
  ASSERT_TRUE(recorder.accept(batch({event("e2"), event("e9"), event("e1"), event("e9")})));
  EXPECT_EQ(recorder.document()["events"], json({event("e1"), event("e2"), event("e9")}));
  // A batch sent again after its acknowledgement was lost: the file already holds it.
  fs::remove(file());
  // Only known ids: nothing to write, so the removed file stays absent.
  ASSERT_TRUE(recorder.accept(batch({event("e1")})));
  EXPECT_FALSE(fs::exists(file()));
  // Finishing with known events is a change, and so is written.
  ASSERT_TRUE(recorder.accept(batch({event("e1")}, true)));
  EXPECT_NE(stored().find("\"state\":\"completed\""), std::string::npos);
}

TEST_F(RecorderTest, RefusedBatchesChangeNothing) {
  // 100 characters, one over the longest id the last cases accept.
  const std::string long_id(100, 'x');
  struct Case {
    json batch;
    std::string error;
  };
  json other_recording = batch(events(1, 1));
  other_recording["recordingId"] = "another";
  json no_recording = batch(events(1, 1));
  no_recording.erase("recordingId");
  json no_events = batch(json());
  no_events.erase("events");
  // A batch must carry the recordingId this recorder has; events must be an array of at most 100
  // objects; each id must be a string of 1 to 99 characters.
  const Case cases[] = {
      {other_recording, "recording mismatch"},
      {no_recording, "recording mismatch"},
      {no_events, "invalid events"},
      {batch({{"0", event("e1")}}), "invalid events"},
      {batch(events(1, 101)), "batch too large"},
      {batch({event("e1"), event(long_id)}), "invalid event id"},
      {batch({event("e1"), event("")}), "invalid event id"},
      {batch({event("e1"), {{"id", 5}}}), "invalid event id"},
      {batch({event("e1"), "e2"}), "invalid event id"},
  };
  for (const auto& c : cases) {
    auto accepted = recorder.accept(c.batch);
    ASSERT_FALSE(accepted) << c.batch.dump().substr(0, 200);
    EXPECT_EQ(accepted.error(), c.error);
  }
  // No refused batch left an event behind or created the file.
  EXPECT_EQ(recorder.document()["events"], json::array());
  EXPECT_FALSE(fs::exists(file()));
  // The bounds themselves are accepted.
  EXPECT_TRUE(recorder.accept(batch(events(1, 100))));
  EXPECT_TRUE(recorder.accept(batch({event(std::string(99, 'y'))})));
}

TEST_F(RecorderTest, TheEventThatWouldMake2001IsRefusedAndForgotten) {
  // 20 batches of 100 events: 2,000 in all, the most a recording holds.
  for (int n = 0; n < 20; ++n) ASSERT_TRUE(recorder.accept(batch(events(n * 100, 100))));
  const std::string before = stored();
  // e5 is stored already, but "late" would make 2,001, so the whole batch is refused and the file
  // stays as it was.
  auto refused = recorder.accept(batch({event("e5"), event("late")}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "too many events");
  EXPECT_EQ(stored(), before);
  EXPECT_EQ(recorder.document()["events"].size(), 2000u);
  // "late" was not stored: once the recording is finished it counts as new.
  ASSERT_TRUE(recorder.accept(batch(json::array(), true)));
  EXPECT_TRUE(recorder.finished());
  // "late" was never stored, so it counts as new, and new events are refused once the recording is
  // finished.
  auto after = recorder.accept(batch({event("late")}));
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error(), "recording already finished");
}

TEST_F(RecorderTest, FinishedRecordingTakesOnlyRepeats) {
  // An empty finished batch before any event is accepted without effect.
  ASSERT_TRUE(recorder.accept(batch(json::array(), true)));
  EXPECT_FALSE(recorder.finished());
  EXPECT_FALSE(fs::exists(file()));
  // Only JSON true finishes.
  ASSERT_TRUE(recorder.accept(batch(events(1, 1), "true")));
  EXPECT_FALSE(recorder.finished());
  ASSERT_TRUE(recorder.accept(batch(events(2, 1), true)));
  EXPECT_TRUE(recorder.finished());
  EXPECT_NE(stored().find("\"state\":\"completed\""), std::string::npos);
  // All known ids: accepted as a retry. e3 below is new and is refused.
  ASSERT_TRUE(recorder.accept(batch(events(1, 2), true)));  // a retried final batch
  auto refused = recorder.accept(batch({event("e1"), event("e3")}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "recording already finished");
}

TEST_F(RecorderTest, FailedWriteKeepsTheBatchForARetry) {
  // A file where the folder belongs: creating the folder fails.
  fs::create_directories(folder().parent_path());
  // A file at the folder's name makes creating the folders fail.
  std::ofstream(folder()) << "in the way";
  auto refused = recorder.accept(batch(events(1, 3)));
  ASSERT_FALSE(refused);
  // The error is the system's text.
  EXPECT_EQ(refused.error(), "Not a directory");
  fs::remove(folder());
  // The same batch is accepted after the obstacle goes: the failed write left no events in the
  // document.
  ASSERT_TRUE(recorder.accept(batch(events(1, 3))));
  EXPECT_EQ(recorder.document()["events"].size(), 3u);
  EXPECT_NE(stored().find("\"e3\""), std::string::npos);
}

TEST_F(RecorderTest, DocumentAboveTheFileLimitIsRefused) {
  json big = event("big");
  // About 999,000 bytes of text, still under the file limit.
  big["text"] = std::string(999'000, 'b');
  ASSERT_TRUE(recorder.accept(batch({big})));
  json more = event("more");
  more["text"] = std::string(1'000, 'm');
  // 1,000 more bytes would push the document past the limit, so it is refused and neither the
  // document nor the file changes.
  auto refused = recorder.accept(batch({more}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "recording size limit reached");
  EXPECT_EQ(recorder.document()["events"].size(), 1u);
  EXPECT_EQ(stored().find("\"more\""), std::string::npos);

  // A bare file name with no folder part is refused before any write.
  Recorder nowhere("recording.json", {{"id", kRecording}});
  auto no_folder = nowhere.accept(batch(events(1, 1)));
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error(), "invalid recording path");
}

// The step with which the extension ends a recording it cannot go on with.
json ending_step(const std::string& id, std::size_t issue_bytes = 45) {
  // With the default 45 bytes of issue, the step fits in the tests' room; 1,100 bytes does not.
  return {{"id", id}, {"action", "recordingEnded"}, {"issue", std::string(issue_bytes, 'i')}};
}

// Ten bytes below the file limit, only a finished batch holding nothing but a short ending step
// may go over the limit; every other case is refused.
TEST_F(RecorderTest, TheEndingStepAloneFinishesARecordingWithNoRoomLeft) {
  struct Case {
    const char* name;
    json batch;
    bool stored;
  };
  json one_click = event("click");
  one_click["action"] = "click";
  const Case cases[] = {
      {"the ending step, finished", batch({ending_step("end")}, true), true},
      {"the ending step, not finished", batch({ending_step("end")}), false},
      {"a click, finished", batch({one_click}, true), false},
      {"a click and the ending step, finished", batch({one_click, ending_step("end")}, true), false},
      {"a long ending step, finished", batch({ending_step("end", 1100)}, true), false},
  };
  constexpr std::size_t kRoom = 10;  // bytes left under the file limit
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A separate file per case, so each starts from its own near-full recording.
    const fs::path path = temp.path() / "rows" / (std::string(c.name) + ".json");
    Recorder near_full(path, {{"id", kRecording}, {"accountId", "a1"}});
    json big = event("big");
    big["text"] = "";
    json probe = near_full.document();
    probe["events"].push_back(big);
    // Pads the text to fill the file: if the document with an empty text is N bytes, the text gets
    // limit - 10 - N letters, each one byte.
    big["text"] = std::string(automation_bridge::kRecordingFileLimit - kRoom - probe.dump().size(), 'b');
    ASSERT_TRUE(near_full.accept(batch({big})));
    const std::string before = *common::files::read_file(path);
    // Confirms the file is exactly ten bytes under the limit.
    ASSERT_EQ(before.size(), automation_bridge::kRecordingFileLimit - kRoom);

    auto accepted = near_full.accept(c.batch);
    const std::string after = common::files::read_file(path).value_or("");
    // Refused cases leave the file unchanged and the recording unfinished.
    if (!c.stored) {
      ASSERT_FALSE(accepted);
      EXPECT_EQ(accepted.error(), "recording size limit reached");
      EXPECT_EQ(after, before);
      EXPECT_FALSE(near_full.finished());
      continue;
    }
    ASSERT_TRUE(accepted) << accepted.error();
    // The ending step is stored even though the file is now past the limit.
    EXPECT_GT(after.size(), automation_bridge::kRecordingFileLimit);
    const json document = json::parse(after);
    EXPECT_EQ(document["state"], "completed");
    EXPECT_EQ(document["events"].back(), ending_step("end"));
    // Sent again (its acknowledgement lost), it is still taken; nothing new is.
    EXPECT_TRUE(near_full.accept(c.batch));
    auto late = near_full.accept(batch({ending_step("later")}, true));
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), "recording already finished");
  }
}

}  // namespace
}  // namespace test
