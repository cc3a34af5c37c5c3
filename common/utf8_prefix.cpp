#include "common/utf8_prefix.hpp"

namespace common::text {

namespace {
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

std::size_t utf8_prefix_within(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t cut = limit;
  // Step back over continuation bytes: the cut then sits before a lead byte.
  while (cut > 0 && is_continuation(text[cut])) --cut;
  return cut;
}

}  // namespace common::text
