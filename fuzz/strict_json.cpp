// The program's JSON readers side by side on the same text: the strict reader
// (document order, repeated members kept), the limited reader and the fast
// reader. The fast reader promises nlohmann's values and the fast writer its
// bytes; what the strict reader accepts the others accept as the same value.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/json/json_fast.hpp"
#include "common/json/json_limits.hpp"
#include "common/json/json_write.hpp"
#include "common/json/strict_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // nlohmann skips a byte order mark; the readers built on it refuse one
  // before they parse, so only texts without one are compared.
  if (text.starts_with("\xEF\xBB\xBF")) return 0;
  const auto limited = common::json::parse_limited(text);
  const auto fast = common::json::parse_fast(text);
  if (limited.has_value() != fast.has_value()) std::abort();  // the readers disagree on the text
  if (limited && *limited != *fast) std::abort();             // or on its value
  if (fast && common::json::write_compact_fast(*fast) != common::json::write_compact(*fast)) std::abort();
  const auto strict = common::json::parse_strict(text);
  if (!strict) return 0;
  const auto plain = strict->plain();
  if (!limited || *limited != plain) std::abort();
  (void)common::json::StrictValue::from(plain);
  return 0;
}
