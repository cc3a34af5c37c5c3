// The bridge's outbound messages and their line form: compact JSON with the
// members of every object in ascending key order, then one "\n".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace automation_bridge {

using Json = nlohmann::json;

// The value as one outbound line.
std::string line_of(const Json& message);

Json paired_message(std::string_view session_id, bool media_enabled);
Json asset_chunk_message(std::string_view session_id, std::string_view command_id, std::string_view data,
                         std::size_t index, std::size_t total);
// {"batchId" (the batch's, null when absent), "error" (null when accepted),
// "kind": "recordingAck", "ok"}.
Json recording_ack_message(const Json& batch, std::optional<std::string> error);
Json execute_message(std::string_view session_id, std::string_view command_id, Json node, std::string_view deadline);

// The member `key` of an object as text; empty when absent or not a string.
std::string text_member(const Json& value, std::string_view key);
// True when `value` is an object whose member `key` is the string `expected`.
bool member_is(const Json& value, std::string_view key, std::string_view expected);

}  // namespace automation_bridge
