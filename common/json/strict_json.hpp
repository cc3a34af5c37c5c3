// A JSON document read with its object members in document order, repeats
// kept, so that a record reader can refuse a field given twice. The one
// reader of this kind: every reader that must see repeated keys uses it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json/json_read.hpp"

namespace common::json {

struct StrictValue {
  // Declared here and defined where the type is complete: a member that holds
  // the type itself in a pair needs it so with clang.
  StrictValue();

  // The value itself for scalars; an empty object or array for containers.
  common::json::Json json;
  std::vector<std::pair<std::string, StrictValue>> members;  // objects, in document order
  std::vector<StrictValue> elements;                         // arrays

  // The same tree from an already parsed value (no repeats can be seen there).
  static StrictValue from(const common::json::Json& value);
  // The plain value, where a repeated member's last occurrence wins (as the
  // plain parser has it).
  common::json::Json plain() const;
};

// The error of a text nested deeper than the one nesting limit (kMaxJsonDepth).
inline constexpr std::string_view kTooDeepText = "JSON nested too deeply";

// Parses exactly one JSON value; white space may surround it, nothing else.
// Nesting deeper than kMaxJsonDepth is refused with kTooDeepText.
common::json::Read<StrictValue> parse_strict(std::string_view text);

}  // namespace common::json
