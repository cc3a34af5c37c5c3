/*
 * Builds the JSON messages the bridge sends and turns any value into one compact line ending in
 * "\n". The builders return plain nlohmann objects that line_of then serialises. text_member and
 * member_is read string members of incoming values and answer empty or false, without throwing,
 * when the value or the member has the wrong type.
 */
#include "automation-bridge/lib/messages.hpp"

#include "common/json/json_fast.hpp"

namespace automation_bridge {

std::string line_of(const Json& message) {
  std::string line = common::json::write_compact_fast(message);
  line.push_back('\n');
  return line;
}

Json paired_message(std::string_view session_id, bool media_enabled) {
  // nlohmann::json keeps object members in a std::map, so keys come out in ascending order
  // whatever order they are listed in here.
  return Json{{"kind", "paired"}, {"mediaEnabled", media_enabled}, {"sessionId", session_id}};
}

Json asset_chunk_message(std::string_view session_id, std::string_view command_id, std::string_view data,
                         std::size_t index, std::size_t total) {
  return Json{{"commandId", command_id}, {"data", data},  {"index", index}, {"kind", "assetChunk"},
              {"sessionId", session_id}, {"total", total}};
}

Json execute_message(std::string_view session_id, std::string_view command_id, Json node, std::string_view deadline) {
  Json message = Json::object();
  message["commandId"] = command_id;
  message["deadlineAt"] = deadline;
  message["kind"] = "execute";
  message["node"] = std::move(node);
  message["sessionId"] = session_id;
  return message;
}

Json recording_ack_message(const Json& batch, std::optional<std::string> error) {
  auto batch_id = batch.find("batchId");  // end() for a value that is not an object
  Json ack = Json::object();
  // A missing batchId is sent as null rather than left out, so every ack carries the same four
  // members.
  ack["batchId"] = batch_id != batch.end() ? *batch_id : Json(nullptr);
  ack["error"] = error ? Json(std::move(*error)) : Json(nullptr);
  ack["kind"] = "recordingAck";
  // ok follows only the presence of an error, so even an empty error string makes ok false.
  ack["ok"] = !error.has_value();
  return ack;
}

// Gives "" for a non-object, a missing key or a non-string value, so a caller cannot tell an empty
// string member from an absent one.
std::string text_member(const Json& value, std::string_view key) {
  if (!value.is_object()) return {};
  auto found = value.find(key);
  if (found == value.end() || !found->is_string()) return {};
  return found->get<std::string>();
}

bool member_is(const Json& value, std::string_view key, std::string_view expected) {
  if (!value.is_object()) return false;
  auto found = value.find(key);
  // is_string is checked first because get_ref throws on any other type; get_ref then compares
  // without copying the string.
  return found != value.end() && found->is_string() && found->get_ref<const std::string&>() == expected;
}

}  // namespace automation_bridge
