// Standard Base64 (RFC 4648, section 4).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace common::base64 {

std::string encode(std::string_view bytes);

// Strict decoding: the alphabet with '+' and '/', '=' padding required (the
// length is a multiple of 4), no white space or line breaks, and the unused
// trailing bits of the last character zero. Anything else gives none.
std::optional<std::string> decode_strict(std::string_view text);

}  // namespace common::base64
