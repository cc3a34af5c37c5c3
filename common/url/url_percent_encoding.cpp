/*
 * Builds, per encode set, a lookup table of the ASCII bytes to escape, and uses it to
 * percent-encode URL components, form bodies and path segments and to decode %XX escapes. A set's
 * table holds its own additions plus those of every set up its parent chain, and always the C0
 * controls and DEL. Bytes 0x80 and above are escaped in every set without a table lookup. UTF-8
 * repair turns each ill-formed sequence into one U+FFFD, so byte-wise parsing sees what a decoder
 * would.
 */
#include "common/url/url_percent_encoding.hpp"

#include <array>
#include <cstdint>

#include "common/url/url.hpp"

namespace common::url {
namespace detail {

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The ASCII characters each set adds to the one it extends.
std::string_view additions(EncodeSet set) {
  switch (set) {
    case EncodeSet::c0_control: return "";
    case EncodeSet::fragment: return " \"<>`";
    case EncodeSet::query: return " \"#<>";
    case EncodeSet::special_query: return "'";
    case EncodeSet::path: return "?^`{}";
    case EncodeSet::userinfo: return "/:;=@[\\]^|";
    case EncodeSet::component: return "$%&+,";
    case EncodeSet::form_urlencoded: return "!'()~";
  }
  return "";
}

// The set `set` extends, or itself for the C0 control set.
EncodeSet parent(EncodeSet set) {
  switch (set) {
    case EncodeSet::c0_control:
    case EncodeSet::fragment:
    case EncodeSet::query: return EncodeSet::c0_control;
    case EncodeSet::special_query:
    case EncodeSet::path: return EncodeSet::query;
    case EncodeSet::userinfo: return EncodeSet::path;
    case EncodeSet::component: return EncodeSet::userinfo;
    case EncodeSet::form_urlencoded: return EncodeSet::component;
  }
  return EncodeSet::c0_control;
}

using Table = std::array<bool, 128>;

Table make_table(EncodeSet set) {
  Table table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  table[0x7f] = true;
  // Walks from `set` up the parent chain, adding each level's characters; the C0 control set,
  // whose parent is itself, ends the loop. For path that is "?^`{}", then the query additions "
  // \"#<>", then none.
  for (EncodeSet s = set;; s = parent(s)) {
    for (char c : additions(s)) table[static_cast<unsigned char>(c)] = true;
    if (s == EncodeSet::c0_control) break;
  }
  return table;
}

const Table& table_for(EncodeSet set) {
  // Built once on first use, one table per enumerator; indexing by the enumerator's integer value
  // needs the eight enumerators to stay numbered 0 to 7 in declaration order.
  static const std::array<Table, 8> tables = [] {
    std::array<Table, 8> all{};
    for (int i = 0; i < 8; ++i) all[i] = make_table(static_cast<EncodeSet>(i));
    return all;
  }();
  return tables[static_cast<int>(set)];
}

void append_escape(std::string& out, unsigned char byte) {
  out += '%';
  out += hex_digits[byte >> 4];
  out += hex_digits[byte & 0xf];
}

// The UTF-8 sequence at the start of `text`: how many bytes it takes and
// whether it is well formed. An ill-formed one takes its maximal valid
// prefix (at least one byte), which a decoder replaces with one U+FFFD.
struct Sequence {
  std::size_t length;
  bool valid;
};

Sequence next_utf8_sequence(std::string_view text) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return {1, true};
  std::size_t length;
  // Only the first continuation byte has a narrowed range: E0 and F0 raise its floor to reject
  // overlong forms, ED lowers its ceiling to reject surrogates, and F4 lowers it to stay at or
  // below U+10FFFF; the loop then resets to 80–BF.
  unsigned char low = 0x80, high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    // Stray continuation bytes, C0, C1, and F5 and above each count as a one-byte ill-formed
    // sequence.
    return {1, false};
  }
  for (std::size_t i = 1; i < length; ++i) {
    // Stops at the first missing or out-of-range byte and reports the i bytes already accepted as
    // the ill-formed part: E2 82 followed by the end of the text gives {2, false}.
    if (i >= text.size() || byte(i) < low || byte(i) > high) return {i, false};
    low = 0x80;
    high = 0xbf;
  }
  return {length, true};
}

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) { return byte >= 0x80 || table_for(set)[byte]; }

void append_percent_encoded(std::string& out, std::string_view text, EncodeSet set) {
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (in_encode_set(byte, set))
      append_escape(out, byte);
    else
      out += c;
  }
}

std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto [length, valid] = next_utf8_sequence(text.substr(i));
    if (valid)
      out.append(text.substr(i, length));
    else
      out += "\xEF\xBF\xBD";
    i += length;
  }
  return out;
}

bool is_ascii_hex_digit(char c) { return hex_value(c) >= 0; }

}  // namespace detail

std::string form_urlencode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // Space becomes '+' before the set test, although the form set would otherwise escape it as
    // %20.
    if (c == ' ')
      out += '+';
    else if (detail::in_encode_set(byte, detail::EncodeSet::form_urlencoded))
      detail::append_escape(out, byte);
    else
      out += c;
  }
  return out;
}

std::string encode_component(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  detail::append_percent_encoded(out, text, detail::EncodeSet::component);
  return out;
}

std::string encode_path_segment(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // '/' and '%' are escaped on top of the path set, so the result stays one segment and never
    // reads as an existing escape.
    if (c == '/' || c == '%' || detail::in_encode_set(byte, detail::EncodeSet::path))
      detail::append_escape(out, byte);
    else
      out += c;
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two hex digits after the '%'; otherwise the '%' is copied as it is, so "%4"
    // and "%zz" pass through unchanged.
    if (text[i] == '%' && i + 2 < text.size() && detail::hex_value(text[i + 1]) >= 0 &&
        detail::hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(detail::hex_value(text[i + 1]) * 16 + detail::hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace common::url
