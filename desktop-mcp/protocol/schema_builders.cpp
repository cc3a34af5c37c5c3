/*
 * Builds the JSON Schema fragments that the tool catalogue is made of, each as a fresh
 * nlohmann::json value. Optional bounds go through put, so an unset Bound leaves its keyword out
 * instead of writing null. closed_object, described and array take their inner schema by value and
 * return it wrapped or extended, so calls nest, as in closed_object({{"tabId",
 * described(integer(0), "...")}}, {"tabId"}). tool joins a name, a description, an input schema
 * and optional annotations into one catalogue definition.
 */
#include "desktop-mcp/protocol/schema_builders.hpp"

namespace desktop_mcp::protocol::schema {

namespace {
// Writes the key only when the bound is set, so integer(0) yields {"minimum": 0, "type":
// "integer"} with no "maximum".
void put(Json& schema, const char* key, Bound bound) {
  if (bound) schema[key] = *bound;
}
}  // namespace

Json string(Bound min_length, Bound max_length) {
  Json schema{{"type", "string"}};
  put(schema, "minLength", min_length);
  put(schema, "maxLength", max_length);
  return schema;
}

Json uuid() { return Json{{"format", "uuid"}, {"type", "string"}}; }

Json integer(Bound minimum, Bound maximum) {
  Json schema{{"type", "integer"}};
  put(schema, "minimum", minimum);
  put(schema, "maximum", maximum);
  return schema;
}

Json boolean() { return Json{{"type", "boolean"}}; }

Json string_enum(std::initializer_list<std::string_view> values) {
  // The initializer_list overload only views its values for the length of the call, and the span
  // overload copies each one into the JSON array before returning.
  return string_enum(std::span<const std::string_view>(values.begin(), values.size()));
}

Json string_enum(std::span<const std::string_view> values) {
  Json list = Json::array();
  for (auto value : values) list.push_back(value);
  return Json{{"enum", std::move(list)}, {"type", "string"}};
}

Json array(Json items, Bound min_items, Bound max_items) {
  Json schema{{"items", std::move(items)}, {"type", "array"}};
  put(schema, "minItems", min_items);
  put(schema, "maxItems", max_items);
  return schema;
}

Json open_object() { return Json{{"additionalProperties", true}, {"type", "object"}}; }

Json closed_object(Json properties) {
  return Json{{"additionalProperties", false}, {"properties", std::move(properties)}, {"type", "object"}};
}

Json closed_object(Json properties, std::initializer_list<std::string_view> required) {
  Json schema = closed_object(std::move(properties));
  // "required" is written even when the list is empty, which gives "required": [].
  schema["required"] = Json::array();
  for (auto name : required) schema["required"].push_back(name);
  return schema;
}

Json described(Json property, std::string_view description) {
  property["description"] = description;
  return property;
}

Json hints(bool read_only, bool destructive, bool idempotent) {
  return Json{{"destructiveHint", destructive}, {"idempotentHint", idempotent}, {"readOnlyHint", read_only}};
}

Json read_only_hint() { return Json{{"readOnlyHint", true}}; }

Json tool(std::string_view name, std::string_view description, Json input_schema, Json annotations) {
  Json definition{{"description", description}, {"inputSchema", std::move(input_schema)}, {"name", name}};
  // A null `annotations` leaves the member out entirely rather than writing "annotations": null.
  if (!annotations.is_null()) definition["annotations"] = std::move(annotations);
  return definition;
}

}  // namespace desktop_mcp::protocol::schema
