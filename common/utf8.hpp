// UTF-8 checks on byte strings.
#pragma once

#include <cstddef>
#include <string_view>

namespace common::utf8 {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF, no truncated sequence).
bool is_valid(std::string_view text);

// The length of the longest prefix of `text` that is at most `limit` bytes and
// does not end inside a multi-byte character. `text` is assumed well-formed.
std::size_t prefix_within(std::string_view text, std::size_t limit);

}  // namespace common::utf8
