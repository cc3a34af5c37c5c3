// Semantic versions (semver.org 2.0.0): parsing and precedence.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace common::semver {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers after '-'
  std::string build;                    // after '+'; ignored by precedence
};

// Parses "MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]": numbers without leading
// zeros, identifiers of [0-9A-Za-z-], numeric pre-release identifiers without
// leading zeros. Fails with "invalid semantic version: <text>".
std::expected<Version, std::string> parse(std::string_view text);

// Precedence: numbers, then a version with a pre-release below one without,
// then the pre-release identifiers in order (numeric below alphanumeric,
// numbers by value, text by bytes, a shorter list below a longer one).
std::strong_ordering compare(const Version& a, const Version& b);

}  // namespace common::semver
