// Small builders for the JSON Schema pieces the tool catalogue is made of.
// Every object is a `nlohmann::json`, so it is written with its keys in
// ascending byte order whatever order it is filled in.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

namespace desktop_mcp::protocol::schema {

using Json = nlohmann::json;
using Bound = std::optional<std::int64_t>;
inline constexpr Bound none = std::nullopt;

// {"type": "string"} with optional length bounds.
Json string(Bound min_length = none, Bound max_length = none);
// {"format": "uuid", "type": "string"}.
Json uuid();
// {"type": "integer"} with optional inclusive bounds.
Json integer(Bound minimum = none, Bound maximum = none);
Json boolean();
// {"enum": [...], "type": "string"}.
Json string_enum(std::initializer_list<std::string_view> values);
Json string_enum(std::span<const std::string_view> values);
// {"type": "array", "items": ...} with optional count bounds.
Json array(Json items, Bound min_items = none, Bound max_items = none);
// {"additionalProperties": true, "type": "object"}.
Json open_object();
// A closed object schema: "additionalProperties" false and the properties,
// without a "required" member.
Json closed_object(Json properties);
// The same with a "required" list (possibly empty) in its order.
Json closed_object(Json properties, std::initializer_list<std::string_view> required);
// Adds a "description" to a property schema.
Json described(Json property, std::string_view description);

// The behaviour hints.
Json hints(bool read_only, bool destructive, bool idempotent);
Json read_only_hint();

// One tool definition; `annotations` null leaves the member out.
Json tool(std::string_view name, std::string_view description, Json input_schema, Json annotations);

}  // namespace desktop_mcp::protocol::schema
