// UUIDs: random version-4 generation and a parser of the standard text forms.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace common {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  // Canonical form: 36 lower-case characters with four hyphens.
  std::string to_string() const;
  // 32 lower-case hexadecimal digits.
  std::string to_simple() const;
  friend bool operator==(const Uuid&, const Uuid&) = default;
};

// A random version-4 UUID from the system's secure random source.
Uuid uuid_v4();

// Parses 32 hexadecimal digits with or without the four hyphens, optionally in
// braces or after "urn:uuid:", digits of either case. On failure the message
// says why: "invalid length: found {}", "invalid character: found `{}` at {}",
// "invalid group count: expected 5, found {}" or
// "invalid group length in group {}: expected {}, found {}".
std::expected<Uuid, std::string> parse_uuid(std::string_view text);

}  // namespace common
