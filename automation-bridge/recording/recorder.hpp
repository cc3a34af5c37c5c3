// One armed recording of a browser session: the recording document in memory
// and the file that holds its last stored state. The extension delivers the
// recorded events in batches; each accepted batch rewrites the whole file.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace automation_bridge {

inline constexpr std::size_t kBatchEventLimit = 100;
inline constexpr std::size_t kRecordingEventLimit = 2000;
inline constexpr std::size_t kRecordingFileLimit = 1'000'000;
inline constexpr std::size_t kEventIdLimit = 99;  // bytes

// The step with which the extension ends a recording it cannot go on with,
// saying why: {"action": "recordingEnded", "id", "issue"}. A finished batch
// holding that step alone is stored even past the file limit, so a recording
// ended by that limit still ends with its reason. Its place is bounded: a
// step longer than this gets no such room.
inline constexpr std::string_view kEndingAction = "recordingEnded";
inline constexpr std::size_t kEndingStepLimit = 1024;  // bytes, compact

class Recorder {
 public:
  // Starts `document` with "events" [] and "state" "interrupted"; writes nothing.
  Recorder(std::filesystem::path path, nlohmann::json document);

  // Merges one "recordingBatch" and stores the document. A batch that adds
  // no event and does not finish the recording (a batch sent again after its
  // acknowledgement was lost) changes nothing and is not written again. A
  // refusal leaves the recorder (and the file) exactly as they were:
  // "recording mismatch", "invalid events", "batch too large", "invalid event
  // id", "recording already finished", "too many events", or a text of
  // `persist`.
  std::expected<void, std::string> accept(const nlohmann::json& batch);

  // Writes the document to a sibling ".tmp" file, flushes it and renames it
  // onto the target, when its compact text holds at most `limit` bytes.
  // Failures: "recording size limit reached", "invalid recording path", or
  // the system's text.
  std::expected<void, std::string> persist(std::size_t limit = kRecordingFileLimit) const;

  // Whether the document's "state" is "completed".
  bool finished() const;

  const nlohmann::json& document() const { return document_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::expected<void, std::string> check(const nlohmann::json& events) const;

  std::filesystem::path path_;
  nlohmann::json document_;
  std::set<std::string> seen_;  // ids already in "events"
};

}  // namespace automation_bridge
