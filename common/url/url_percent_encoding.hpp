// Percent-encoding sets of URL parsing and the helpers the parser shares with
// host parsing. Internal to common/url*.cpp.
#pragma once

#include <string>
#include <string_view>

namespace common::url::detail {

// Each set includes the ones listed before it, in this order (the
// special-query set branches off the query set).
enum class EncodeSet {
  c0_control,
  fragment,
  query,
  special_query,
  path,
  userinfo,
  component,
  form_urlencoded,
};

// Whether `byte` is percent-encoded under `set`. Every byte of a multi-byte
// UTF-8 sequence is, in every set.
bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `text` to `out`, each byte of `set` written as %XX (upper-case hex).
void append_percent_encoded(std::string& out, std::string_view text, EncodeSet set);

// Replaces each ill-formed UTF-8 sequence with U+FFFD, so that the byte-wise
// parser sees the same code points as a decoder would.
std::string to_valid_utf8(std::string_view text);

bool is_ascii_hex_digit(char c);

}  // namespace common::url::detail
