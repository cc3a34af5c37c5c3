// Strict reading of JSON values sent by the front end and by peers.
//
// Every reader returns the value or a detail text in one of five forms:
//   "missing field `{}`", "invalid type: {}, expected {}",
//   "invalid value: {}, expected {}", "invalid length {}, expected {}",
//   "unknown variant `{}`, expected {}".
// A found value is described as "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", `string "text"`, "sequence" or "map".
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace common::json {

using Json = nlohmann::json;

// A reader's result: the value, or the detail text of the first fault.
template <class T>
using Read = std::expected<T, std::string>;

// Describes a found value for a detail text.
std::string describe(const Json& value);

// The shortest decimal text that reads back as the same double, always with a
// fraction part: 4.0 gives "4.0", 1e20 gives "100000000000000000000.0".
std::string format_float(double value);

// `string "…"`: the text in double quotes, with quotes, backslashes and
// control characters escaped.
std::string describe_string(std::string_view text);

std::string missing_field(std::string_view key);
std::string invalid_type(const Json& found, std::string_view expected);
std::string invalid_value(const Json& found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
// "unknown variant `x`, expected `a` or `b`" (one: "`a`", more: "one of `a`, `b`, `c`").
std::string unknown_variant(std::string_view text, std::span<const std::string_view> allowed);
// "`a` or `b`" and so on, as used after "expected".
std::string expected_one_of(std::span<const std::string_view> allowed);

// Readers of plain values.
Read<std::string> read_string(const Json& value);                          // "a string"
Read<std::optional<std::string>> read_optional_string(const Json& value);  // null gives none
Read<bool> read_bool(const Json& value);                                   // "a boolean"
Read<std::uint64_t> read_u64(const Json& value);                           // "u64"
Read<std::uint16_t> read_u16(const Json& value);                           // "u16"
Read<std::vector<std::string>> read_string_list(const Json& value);        // "a sequence" of strings

// True when the value is a JSON integer (signed or unsigned), not a float.
bool is_integer(const Json& value);

}  // namespace common::json

namespace common::json {

// Parses a whole JSON text. On failure the message names the reason and ends
// with " at line {} column {}" (both counted from 1); a number too large for
// every number type gives the reader's text alone.
Read<Json> parse_text(std::string_view text);

}  // namespace common::json
