// UTF-8 validity of byte strings read from files.
#pragma once

#include <string>
#include <string_view>

namespace common::text {

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// `bytes` with every ill-formed sequence replaced by U+FFFD (one replacement
// for each maximal ill-formed part), as paths are shown to the front end.
std::string to_valid_utf8(std::string_view bytes);

// The text of a read that found bytes that are not UTF-8.
inline constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";

}  // namespace common::text
