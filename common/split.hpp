// Cutting text at every occurrence of one separator.
#pragma once

#include <string_view>
#include <vector>

namespace common::text {

// The pieces between separators, empty ones included: "a//b" gives "a", ""
// and "b"; "" gives one empty piece.
inline std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

}  // namespace common::text
