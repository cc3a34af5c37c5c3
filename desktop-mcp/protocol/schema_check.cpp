// The schema check: the subset of JSON Schema that the tool catalogue uses.
#include <cstdint>
#include <limits>

#include "desktop-mcp/protocol/validate.hpp"

namespace desktop_mcp::protocol {

namespace {

// These defaults apply when a schema gives no upper bound. A string of 5001 scalar values, or an
// array of 41 items, fails even against a bare {"type": "string"} or {"type": "array"}.
constexpr std::uint64_t kDefaultMaxLength = 5000;
constexpr std::uint64_t kDefaultMaxItems = 40;

// A bound takes effect only when it is a non-negative JSON integer.
std::optional<std::uint64_t> bound(const Json& schema, const char* key) {
  auto found = schema.find(key);
  if (found == schema.end() || !found->is_number_integer()) return std::nullopt;
  // Unsigned values are read as unsigned, so a bound above the int64 maximum is not squeezed
  // through the signed read.
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  auto value = found->get<std::int64_t>();
  if (value < 0) return std::nullopt;
  return static_cast<std::uint64_t>(value);
}

bool within(std::uint64_t count, const Json& schema, const char* min_key, const char* max_key,
            std::optional<std::uint64_t> default_max) {
  if (auto min = bound(schema, min_key); min && count < *min) return false;
  auto max = bound(schema, max_key);
  // An explicit maximum replaces the default whatever its size, so "maxLength": 10000 accepts
  // 10000 scalar values.
  if (!max) max = default_max;
  return !max || count <= *max;
}

// Unicode scalar values of a UTF-8 text (the parser only lets valid UTF-8 in).
std::uint64_t scalar_count(const std::string& text) {
  std::uint64_t count = 0;
  for (unsigned char byte : text) {
    // Counts every byte that is not a continuation byte (10xxxxxx). "é" (two bytes) and a
    // four-byte emoji each count as 1.
    if ((byte & 0xC0) != 0x80) ++count;
  }
  return count;
}

bool valid_object(const Json& value, const Json& schema) {
  if (!value.is_object()) return false;
  if (auto min = bound(schema, "minProperties"); min && value.size() < *min) return false;
  if (auto required = schema.find("required"); required != schema.end() && required->is_array()) {
    for (const auto& name : *required) {
      if (!name.is_string() || !value.contains(name.get_ref<const std::string&>())) return false;
    }
  }
  const Json* properties = nullptr;
  if (auto found = schema.find("properties"); found != schema.end() && found->is_object()) properties = &*found;
  auto additional = schema.find("additionalProperties");
  for (const auto& [name, member] : value.items()) {
    if (properties) {
      if (auto property = properties->find(name); property != properties->end()) {
        if (!valid_content_value(member, *property)) return false;
        continue;
      }
    }
    // A member not named in "properties" is refused when "additionalProperties" is absent. It is
    // accepted when that is true, checked against it when it is a schema object, and refused
    // otherwise, including when it is false.
    if (additional == schema.end()) return false;
    if (additional->is_boolean() && additional->get<bool>()) continue;
    if (!additional->is_object() || !valid_content_value(member, *additional)) return false;
  }
  return true;
}

bool valid_string(const Json& value, const Json& schema) {
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  if (!within(scalar_count(text), schema, "minLength", "maxLength", kDefaultMaxLength)) return false;
  auto format = schema.find("format");
  if (format != schema.end() && *format == "uuid") return is_uuid_text(text);
  return true;
}

bool valid_integer(const Json& value, const Json& schema) {
  // Integers written without fraction or exponent; floats never pass.
  if (!value.is_number_integer()) return false;
  // Negative integers always fail, so -1 is rejected even by a schema without a "minimum". That is
  // why the bounds can be compared as unsigned values.
  if (!value.is_number_unsigned() && value.get<std::int64_t>() < 0) return false;
  auto number = value.get<std::uint64_t>();
  if (auto min = bound(schema, "minimum"); min && number < *min) return false;
  if (auto max = bound(schema, "maximum"); max && number > *max) return false;
  return true;
}

bool valid_array(const Json& value, const Json& schema) {
  if (!value.is_array()) return false;
  if (!within(value.size(), schema, "minItems", "maxItems", kDefaultMaxItems)) return false;
  // An empty array passes its count check without needing an "items" schema. A non-empty array
  // whose schema lacks "items" fails below.
  if (value.empty()) return true;
  auto items = schema.find("items");
  if (items == schema.end()) return false;
  for (const auto& element : value) {
    if (!valid_content_value(element, *items)) return false;
  }
  return true;
}

}  // namespace

bool valid_content_value(const Json& value, const Json& schema) {
  if (!schema.is_object()) return false;
  // "enum" is checked first and the type rules still apply afterwards. A listed value must also
  // pass its type's checks, such as the default string length.
  if (auto allowed = schema.find("enum"); allowed != schema.end() && allowed->is_array()) {
    bool listed = false;
    for (const auto& candidate : *allowed) {
      if (candidate == value) {
        listed = true;
        break;
      }
    }
    if (!listed) return false;
  }
  auto type = schema.find("type");
  // A schema without a string "type" fails. So does any type outside the five handled here, such
  // as "number" or "null".
  if (type == schema.end() || !type->is_string()) return false;
  const auto& name = type->get_ref<const std::string&>();
  if (name == "object") return valid_object(value, schema);
  if (name == "string") return valid_string(value, schema);
  if (name == "integer") return valid_integer(value, schema);
  if (name == "boolean") return value.is_boolean();
  if (name == "array") return valid_array(value, schema);
  return false;
}

}  // namespace desktop_mcp::protocol
