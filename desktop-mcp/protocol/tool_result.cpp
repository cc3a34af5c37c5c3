/*
 * Turns one execution result into an MCP tool result. Any "state" other than "finished", including
 * a missing one, becomes an isError text block holding "errorCode", "message" and the output as
 * "observation", each text falling back to a fixed default. A finished call becomes one text block
 * with the compact JSON of "output". When the tool's entry sets image_answer, screenshot_result
 * instead takes a JPEG or PNG base64 data URL from the output and makes an image block followed by
 * a text note with the coordinate space and the snapshot fields. Unusable screenshots fall back to
 * failure.
 */
#include "desktop-mcp/protocol/tool_result.hpp"

#include <array>
#include <optional>

#include "common/json/json_write.hpp"
#include "desktop-mcp/protocol/tool_entry.hpp"

namespace desktop_mcp::protocol {

namespace {

constexpr std::string_view kCoordinateSpace =
    "viewport CSS pixels; scale image coordinates using viewport width/height";
// This caps the base64 text after the data-URL prefix, counted in bytes: 7,999,999 characters pass
// and 8,000,000 fail.
constexpr std::size_t kMaxImagePayload = 7'999'999;

Json text_block(const Json& value) { return Json{{"text", common::json::write_compact(value)}, {"type", "text"}}; }

// Returns null both for a non-object and for a missing key, so callers can test the type of the
// result directly.
Json member_or_null(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found == object.end() ? Json() : *found;
}

Json text_member_or(const Json& object, const char* key, std::string_view fallback) {
  auto value = member_or_null(object, key);
  return value.is_string() ? value : Json(fallback);
}

bool base64_payload(std::string_view payload) {
  if (payload.empty() || payload.size() > kMaxImagePayload) return false;
  // Only the character set is checked, not the position of "=" or whether the length is a multiple
  // of four.
  for (char c : payload) {
    bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
    if (!ok) return false;
  }
  return true;
}

struct Image {
  std::string_view payload;
  std::string_view mime_type;
};

std::optional<Image> image_of(std::string_view data_url) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kPrefixes = {{
      {"data:image/jpeg;base64,", "image/jpeg"},
      {"data:image/png;base64,", "image/png"},
  }};
  for (const auto& [prefix, mime] : kPrefixes) {
    if (data_url.starts_with(prefix) && base64_payload(data_url.substr(prefix.size()))) {
      return Image{data_url.substr(prefix.size()), mime};
    }
  }
  return std::nullopt;
}

Json screenshot_result(const Json& output) {
  auto data_url = member_or_null(output, "dataUrl");
  if (!data_url.is_string() || data_url.get_ref<const std::string&>().empty()) {
    // An output with no image but a "dialog" object is passed on as ordinary text rather than
    // treated as a failure.
    if (member_or_null(output, "dialog").is_object()) return Json{{"content", Json::array({text_block(output)})}};
    return failure();
  }
  auto image = image_of(data_url.get_ref<const std::string&>());
  if (!image) return failure();
  // Members absent from the output stay in the note as null, so the note always has the same five
  // keys.
  Json note{{"coordinateSpace", kCoordinateSpace},
            {"snapshotId", member_or_null(output, "snapshotId")},
            {"tabId", member_or_null(output, "tabId")},
            {"url", member_or_null(output, "url")},
            {"viewport", member_or_null(output, "viewport")}};
  Json image_block{{"data", image->payload}, {"mimeType", image->mime_type}, {"type", "image"}};
  return Json{{"content", Json::array({std::move(image_block), text_block(note)})}};
}

}  // namespace

Json tool_result(std::string_view tool, const Json& result) {
  Json output = member_or_null(result, "output");
  if (member_or_null(result, "state") != "finished") {
    Json failure_text{{"errorCode", text_member_or(result, "errorCode", "unknown_result")},
                      {"message", text_member_or(result, "message", "操作失败")},
                      {"observation", std::move(output)}};
    return Json{{"content", Json::array({text_block(failure_text)})}, {"isError", true}};
  }
  // A tool name with no entry falls through to the plain text block.
  if (const auto* entry = find_entry(tool); entry && entry->image_answer) return screenshot_result(output);
  return Json{{"content", Json::array({text_block(output)})}};
}

Json failure() {
  Json text{{"errorCode", "invalid_screenshot"}, {"message", "截图格式无效"}};
  return Json{{"content", Json::array({text_block(text)})}, {"isError", true}};
}

Json error(const Json& id, int code, std::string_view message) {
  return Json{{"error", Json{{"code", code}, {"message", message}}}, {"id", id}, {"jsonrpc", "2.0"}};
}

}  // namespace desktop_mcp::protocol
