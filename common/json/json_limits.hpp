// The one nesting limit for JSON that comes from outside the program (agent
// requests, service answers, extension lines, native messages): deeper texts
// are refused before any value is built, so no recursive copy, comparison or
// write of a value can run out of stack.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace common::json {

// Deepest nesting of arrays and objects accepted: [[1]] is nested 2 deep.
inline constexpr std::size_t kMaxJsonDepth = 4096;

// Whether the arrays and objects of `text` nest at most `limit` deep. Brackets
// inside strings do not count; a malformed text is measured the same way (its
// parser refuses it anyway).
bool within_nesting_limit(std::string_view text, std::size_t limit = kMaxJsonDepth);

// The value of one JSON text from outside (white space around it allowed), or
// none when it is malformed, holds a NUL byte or is nested deeper than
// kMaxJsonDepth. `nlohmann::ordered_json` keeps the members in their order.
template <class Json = nlohmann::json>
std::optional<Json> parse_limited(std::string_view text);

extern template std::optional<nlohmann::json> parse_limited(std::string_view text);
extern template std::optional<nlohmann::ordered_json> parse_limited(std::string_view text);

}  // namespace common::json
