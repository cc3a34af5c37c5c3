// One armed recording of a browser session: the recording document in memory
// and the file that holds its last stored state. The extension delivers the
// recorded events in batches; each accepted batch rewrites the whole file.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

namespace automation_bridge {

inline constexpr std::size_t kBatchEventLimit = 100;
inline constexpr std::size_t kRecordingEventLimit = 2000;
inline constexpr std::size_t kRecordingFileLimit = 1'000'000;
inline constexpr std::size_t kEventIdLimit = 99;  // bytes

class Recorder {
 public:
  // Starts `document` with "events" [] and "state" "interrupted"; writes nothing.
  Recorder(std::filesystem::path path, nlohmann::json document);

  // Merges one "recordingBatch" and stores the document. A refusal leaves the
  // recorder (and the file) exactly as they were: "recording mismatch",
  // "invalid events", "batch too large", "invalid event id", "recording
  // already finished", "too many events", or a text of `persist`.
  std::expected<void, std::string> accept(const nlohmann::json& batch);

  // Writes the document to a sibling ".tmp" file, flushes it and renames it
  // onto the target. Failures: "recording size limit reached", "invalid
  // recording path", or the system's text.
  std::expected<void, std::string> persist() const;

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
