// Cutting UTF-8 text into pieces without splitting a character.
#pragma once

#include <cstddef>
#include <string_view>

namespace common::text {

// The length of the longest prefix of `text` that is at most `limit` bytes and
// does not end inside a multi-byte character (`text` is well-formed UTF-8).
// Zero when even the first character is longer than `limit`.
std::size_t utf8_prefix_within(std::string_view text, std::size_t limit);

}  // namespace common::text
