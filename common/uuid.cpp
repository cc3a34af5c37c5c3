/*
 * Generates random version-4 UUIDs and parses the 32-digit, hyphenated, braced and urn:uuid: text
 * forms. parse_uuid picks a form by length alone and hands the digits to the strict parsers. Only
 * when they fail does diagnose rescan the input to explain the first problem it finds: a bad
 * character first, then the group count, then group lengths.
 */
#include "common/uuid.hpp"

#include <fmt/format.h>
#include <optional>
#include <stdexcept>

#include <openssl/rand.h>

namespace common {

namespace {

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_hex(unsigned char c) { return hex_value(c) >= 0; }

std::optional<Uuid> parse_simple(std::string_view s) {
  // Each byte takes two digits of either case, high nibble first; a hyphen or any other non-hex
  // character fails.
  if (s.size() != 32) return std::nullopt;
  Uuid out;
  for (std::size_t i = 0; i < 16; ++i) {
    int hi = hex_value(s[2 * i]), lo = hex_value(s[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return out;
}

std::optional<Uuid> parse_hyphenated(std::string_view s) {
  // Hyphens must sit exactly at 8, 13, 18 and 23; the other 32 characters must then pass the
  // simple parser.
  if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return std::nullopt;
  std::string digits;
  digits.reserve(32);
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) continue;
    digits += s[i];
  }
  return parse_simple(digits);
}

constexpr std::string_view kUrnPrefix = "urn:uuid:";

// Length of the UTF-8 sequence that starts with `lead`, 1 for anything else.
std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xf0) return 4;
  if (lead >= 0xe0) return 3;
  if (lead >= 0xc0) return 2;
  return 1;
}

// Says why `input`, which did not parse, is not a UUID.
std::string diagnose(std::string_view input) {
  std::string_view body = input;
  std::size_t offset = 0;
  bool simple = true;
  // A braced or prefixed body is no longer the simple form. A body without hyphens is then
  // reported by group count, not length, and positions shift by the stripped prefix.
  if (input.size() >= 2 && input.front() == '{' && input.back() == '}') {
    body = input.substr(1, input.size() - 2);
    offset = 1;
    simple = false;
  } else if (input.starts_with(kUrnPrefix)) {
    body = input.substr(kUrnPrefix.size());
    offset = kUrnPrefix.size();
    simple = false;
  }

  std::size_t hyphens = 0;
  std::array<std::size_t, 4> bounds{};
  for (std::size_t i = 0; i < body.size();) {
    auto c = static_cast<unsigned char>(body[i]);
    std::size_t len = utf8_length(c);
    if (len > 1 || (c != '-' && !is_hex(c))) {
      // Positions are 1-based over the whole input; a multi-byte character is shown whole, clipped
      // at the end of the body.
      return fmt::format("invalid character: found `{}` at {}", body.substr(i, std::min(len, body.size() - i)),
                         i + offset + 1);
    }
    if (c == '-') {
      if (hyphens < 4) bounds[hyphens] = i;
      ++hyphens;
    }
    i += len;
  }

  if (hyphens == 0 && simple) return fmt::format("invalid length: found {}", input.size());
  if (hyphens != 4) return fmt::format("invalid group count: expected 5, found {}", hyphens + 1);

  constexpr std::array<std::size_t, 5> starts{0, 9, 14, 19, 24};
  constexpr std::array<std::size_t, 5> lengths{8, 4, 4, 4, 12};
  for (std::size_t g = 0; g < 4; ++g) {
    // Each of the first four hyphens must be at 8, 13, 18 or 23 of the body, and the first
    // misplaced one ends its group. For a body starting "1234567-" the first hyphen is at 7,
    // giving found 7 for group 0.
    if (bounds[g] != starts[g + 1] - 1) {
      // A group that starts after its expected place is measured from where it
      // really starts.
      std::size_t begin = g == 0 ? 0 : bounds[g - 1] + 1;
      return fmt::format("invalid group length in group {}: expected {}, found {}", g, lengths[g], bounds[g] - begin);
    }
  }
  // All hyphens are in place here, so only the last group, from 24 to the end, can have the wrong
  // length: a 37-character body gives found 13.
  return fmt::format("invalid group length in group 4: expected 12, found {}", body.size() - starts[4]);
}

}  // namespace

std::string Uuid::to_simple() const {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (auto b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 0xf];
  }
  return out;
}

std::string Uuid::to_string() const {
  std::string simple = to_simple();
  return simple.substr(0, 8) + '-' + simple.substr(8, 4) + '-' + simple.substr(12, 4) + '-' + simple.substr(16, 4) +
         '-' + simple.substr(20);
}

Uuid uuid_v4() {
  Uuid out;
  if (RAND_bytes(out.bytes.data(), static_cast<int>(out.bytes.size())) != 1) {
    throw std::runtime_error("the system random source failed");
  }
  // Sets version nibble 4 in byte 6 and variant bits 10 at the top of byte 8; the other 122 bits
  // stay random.
  out.bytes[6] = static_cast<std::uint8_t>((out.bytes[6] & 0x0f) | 0x40);
  out.bytes[8] = static_cast<std::uint8_t>((out.bytes[8] & 0x3f) | 0x80);
  return out;
}

std::expected<Uuid, std::string> parse_uuid(std::string_view text) {
  // Lengths outside 1 to 45 cannot be any accepted form, so they skip diagnosis.
  if (text.empty() || text.size() > 45) return std::unexpected(fmt::format("invalid length: found {}", text.size()));
  std::optional<Uuid> parsed;
  if (text.size() == 32) {
    parsed = parse_simple(text);
  } else if (text.size() == 36) {
    parsed = parse_hyphenated(text);
  } else if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    parsed = parse_hyphenated(text.substr(1, 36));
  } else if (text.size() == 45 && text.starts_with(kUrnPrefix)) {
    parsed = parse_hyphenated(text.substr(kUrnPrefix.size()));
  }
  if (parsed) return *parsed;
  return std::unexpected(diagnose(text));
}

}  // namespace common
