/*
 * Turns a media request message into the service URL under the base address. "list" builds a
 * form-encoded query from search text, kind, offset and a fixed page size. "access" appends a
 * UUID-checked id as one path segment to content-media. Members are read through helpers that
 * treat missing or wrongly typed values as empty or zero. So apart from the address, only an
 * unknown operation, a bad kind or a missing or malformed id fails.
 */
#include "automation-bridge/media/media_query.hpp"

#include <fmt/format.h>

#include "common/uuid.hpp"

namespace automation_bridge {

namespace {

using Json = nlohmann::json;

const std::string kInvalidAddress = "无效的平台地址";

const Json* member(const Json& request, const char* key) {
  if (!request.is_object()) return nullptr;
  auto found = request.find(key);
  return found == request.end() ? nullptr : &*found;
}

std::string text_or_empty(const Json* value) { return value && value->is_string() ? value->get<std::string>() : ""; }

// The first `count` characters (Unicode scalar values) of well-formed UTF-8.
std::string first_characters(const std::string& text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t seen = 0; end < text.size(); ++seen) {
    // Each step skips a lead byte and its continuation bytes, e.g. "héllo" with count 2 stops
    // after é's two bytes, at byte 3.
    if (seen == count) break;
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return text.substr(0, end);
}

// A non-negative JSON integer, capped; anything else counts as 0.
std::uint64_t list_offset(const Json* value) {
  std::uint64_t offset = 0;
  // Unsigned values are taken as they are, signed ones only when non-negative, so -5, 2.5 or "10"
  // all give 0.
  if (value && value->is_number_unsigned()) offset = value->get<std::uint64_t>();
  if (value && value->is_number_integer() && !value->is_number_unsigned() && value->get<std::int64_t>() >= 0)
    offset = static_cast<std::uint64_t>(value->get<std::int64_t>());
  return std::min(offset, kMediaOffsetCap);
}

std::expected<std::string, std::string> list_query(const Json& request) {
  const std::string search = first_characters(text_or_empty(member(request, "search")), kMediaSearchCharacters);
  const std::string kind = text_or_empty(member(request, "mediaKind"));
  // An empty kind is allowed and sent as "kind="; any other value must be one of these three
  // names.
  if (!kind.empty() && kind != "document" && kind != "image" && kind != "video")
    return std::unexpected(std::string("无效的素材类型"));
  // All four parameters are always present, and the limit is the fixed page size, never a value
  // from the request.
  return fmt::format("search={}&kind={}&offset={}&limit={}", common::url::form_urlencode(search),
                     common::url::form_urlencode(kind), list_offset(member(request, "offset")), kMediaPageSize);
}

}  // namespace

std::expected<std::string, std::string> media_endpoint(const common::url::Url& base, const Json& request) {
  auto endpoint = common::url::parse("content-media", &base);
  if (!endpoint) return std::unexpected(kInvalidAddress);
  const Json* operation = member(request, "operation");
  const std::string name = operation && operation->is_string() ? operation->get<std::string>() : "";
  if (name == "list") {
    auto query = list_query(request);
    if (!query) return std::unexpected(std::move(query).error());
    endpoint->query = std::move(*query);
    return endpoint->href();
  }
  if (name != "access") return std::unexpected(std::string("不支持的素材操作"));
  const Json* media_id = member(request, "mediaId");
  if (!media_id || !media_id->is_string()) return std::unexpected(std::string("缺少素材 ID"));
  const auto& id_text = media_id->get_ref<const std::string&>();
  // The id must parse as a UUID before it reaches the path, and it is still percent-encoded as one
  // segment below.
  if (!common::parse_uuid(id_text)) return std::unexpected(std::string("无效的素材 ID"));
  // A URL with an opaque path cannot take another segment, so it gets the invalid-address text.
  if (endpoint->opaque_path) return std::unexpected(kInvalidAddress);
  endpoint->path += "/" + common::url::encode_path_segment(id_text);
  return endpoint->href();
}

}  // namespace automation_bridge
