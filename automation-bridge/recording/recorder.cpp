/*
 * Keeps one recording's JSON document in memory and rewrites its whole file after each batch that
 * changes it. accept checks the batch's recording id and events through check and event_id, then
 * appends the events whose ids are new and records those ids in seen_. When the batch finishes the
 * recording it marks the state "completed", and then it calls persist. If the event limit or
 * persist refuses, copies taken before the merge are restored, so memory always matches the last
 * stored file.
 */
#include "automation-bridge/recording/recorder.hpp"

#include <system_error>

#include "common/io/files.hpp"
#include "common/json/json_fast.hpp"

namespace automation_bridge {

namespace {

using Json = nlohmann::json;

std::unexpected<std::string> refuse(const char* text) { return std::unexpected(std::string(text)); }

// The event's id when it is a text of 1 to 99 bytes.
const std::string* event_id(const Json& event) {
  // Returns a pointer into the event itself, so it is valid only as long as the event is. Both an
  // empty id and a 100-byte id give null.
  if (!event.is_object()) return nullptr;
  auto id = event.find("id");
  if (id == event.end() || !id->is_string()) return nullptr;
  const auto& text = id->get_ref<const std::string&>();
  return text.empty() || text.size() > kEventIdLimit ? nullptr : &text;
}

// Only a JSON true finishes a batch; the number 1 or the text "true" does not.
bool finishes(const Json& batch) {
  auto finished = batch.find("finished");
  return finished != batch.end() && finished->is_boolean() && finished->get<bool>();
}

// The bytes a batch may add beyond the file limit: the place of the ending
// step (with the comma before it) when the batch finishes the recording with
// that step alone, else none.
std::size_t ending_room(const Json& batch, const Json& events) {
  // Example: a finishing batch whose single "recordingEnded" step is 80 bytes compact gets 81
  // bytes of room, the extra byte for the comma joining it to the previous event. A step over 1024
  // bytes gets 0 and must fit the normal limit.
  if (!finishes(batch) || events.size() != 1) return 0;
  const Json& step = events.front();
  auto action = step.find("action");
  if (action == step.end() || !action->is_string() || action->get_ref<const std::string&>() != kEndingAction) return 0;
  const std::size_t size = common::json::write_compact_fast(step).size();
  return size > kEndingStepLimit ? 0 : size + 1;
}

}  // namespace

// Any "events" or "state" the given document already had is overwritten, so every recording starts
// empty and counts as interrupted until a finishing batch is stored.
Recorder::Recorder(std::filesystem::path path, Json document) : path_(std::move(path)), document_(std::move(document)) {
  document_["events"] = Json::array();
  document_["state"] = "interrupted";
}

bool Recorder::finished() const {
  auto state = document_.find("state");
  return state != document_.end() && state->is_string() && state->get_ref<const std::string&>() == "completed";
}

std::expected<void, std::string> Recorder::check(const Json& events) const {
  if (!events.is_array()) return refuse("invalid events");
  if (events.size() > kBatchEventLimit) return refuse("batch too large");
  const bool completed = finished();
  for (const auto& event : events) {
    const std::string* id = event_id(event);
    if (!id) return refuse("invalid event id");
    // Once completed, a batch passes only if every id in it is already stored. A finishing batch
    // sent again after its acknowledgement was lost is therefore answered without error, while any
    // new id is refused.
    if (completed && !seen_.contains(*id)) return refuse("recording already finished");
  }
  return {};
}

std::expected<void, std::string> Recorder::accept(const Json& batch) {
  auto recording_id = batch.find("recordingId");
  // A batch that is not an object, or a document without "id", fails here for every batch.
  if (recording_id == batch.end() || !recording_id->is_string() || !document_.contains("id") ||
      *recording_id != document_.at("id"))
    return refuse("recording mismatch");
  auto events_member = batch.find("events");
  static const Json kMissing;  // null: not an array
  // A batch without "events" is checked as null and refused as "invalid events".
  const Json& events = events_member == batch.end() ? kMissing : *events_member;
  if (auto checked = check(events); !checked) return checked;
  // An empty batch before anything is stored writes nothing, even when it carries "finished".
  if (events.empty() && document_["events"].empty()) return {};

  // Copies taken before any change, so each later refusal can put the document and the id set back
  // exactly.
  Json saved_document = document_;
  std::set<std::string> saved_seen = seen_;
  auto restore = [&] {
    document_ = std::move(saved_document);
    seen_ = std::move(saved_seen);
  };
  Json& stored = document_["events"];
  const std::size_t before = stored.size();
  for (const auto& event : events) {
    // Ids already stored are skipped, including a repeat within this same batch. event_id cannot
    // be null here because check passed every event.
    if (seen_.insert(*event_id(event)).second) stored.push_back(event);
  }
  // Counted after merging, so only new events count: with 1990 stored, a batch of 20 holding 15
  // repeats reaches 1995 and is kept.
  if (stored.size() > kRecordingEventLimit) {
    restore();
    return refuse("too many events");
  }
  // True only for the first finishing batch. A later one can add no new id (check refuses it), so
  // it returns before writing.
  const bool completes = finishes(batch) && !finished();
  if (stored.size() == before && !completes) return {};  // the file already holds all of it
  if (completes) document_["state"] = "completed";
  if (auto stored_file = persist(kRecordingFileLimit + ending_room(batch, events)); !stored_file) {
    restore();
    return stored_file;
  }
  return {};
}

std::expected<void, std::string> Recorder::persist(std::size_t limit) const {
  // The limit is measured on the same compact text that is written, so it bounds the file's size
  // exactly.
  const std::string bytes = common::json::write_compact_fast(document_);
  if (bytes.size() > limit) return refuse("recording size limit reached");
  const auto folder = path_.parent_path();
  // A path without a folder part, such as a bare file name, is refused.
  if (folder.empty()) return refuse("invalid recording path");
  if (auto made = common::files::create_folders(folder); !made)
    return std::unexpected(common::files::error_text(made.error()));
  // A fresh temporary file of a unique name, flushed and renamed: never seen
  // half-written, never written through a planted link.
  if (auto written = common::files::replace_atomically(path_, bytes, common::files::Access::owner); !written)
    return std::unexpected(common::files::error_text(written.error()));
  return {};
}

}  // namespace automation_bridge
