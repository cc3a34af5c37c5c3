#include "common/json/json_limits.hpp"

#include <cstring>

namespace common::json {

bool within_nesting_limit(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end) {
    const char c = *at++;
    if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;
    } else if (c == '"') {
      // Skip the string: to the next quote that no backslash escapes.
      for (;;) {
        const char* quote = static_cast<const char*>(std::memchr(at, '"', static_cast<std::size_t>(end - at)));
        if (!quote) return true;
        std::size_t backslashes = 0;
        for (const char* back = quote; back > at && back[-1] == '\\'; --back) ++backslashes;
        at = quote + 1;
        if (backslashes % 2 == 0) break;
      }
    }
  }
  return true;
}

template <class Json>
std::optional<Json> parse_limited(std::string_view text) {
  // nlohmann takes a NUL byte for the end of the text and ignores what
  // follows; JSON allows none anywhere.
  if (text.find('\0') != std::string_view::npos || !within_nesting_limit(text)) return std::nullopt;
  auto value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

template std::optional<nlohmann::json> parse_limited(std::string_view text);
template std::optional<nlohmann::ordered_json> parse_limited(std::string_view text);

}  // namespace common::json
