/*
 * Parses semantic version strings and orders them by precedence. parse splits off the build part
 * at the first '+', then the pre-release part at the first '-', and checks the three core numbers.
 * compare looks at the numbers, then whether a pre-release is present, then the pre-release
 * identifiers in order, and never at the build.
 */
#include "common/semver.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

namespace common::semver {

namespace {

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool valid_identifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

bool read_number(std::string_view text, std::uint64_t& out) {
  // "0" is accepted and "01" is refused. A value above the uint64 range makes from_chars fail, so
  // parsing fails.
  if (!all_digits(text) || (text.size() > 1 && text[0] == '0')) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

// Splits on '.'; every piece must satisfy `valid`.
template <class Valid>
bool split_identifiers(std::string_view text, std::vector<std::string>& out, Valid valid) {
  for (;;) {
    std::size_t dot = text.find('.');
    std::string_view piece = text.substr(0, dot);
    if (!valid(piece)) return false;
    out.emplace_back(piece);
    if (dot == std::string_view::npos) return true;
    text.remove_prefix(dot + 1);
  }
}

}  // namespace

std::expected<Version, std::string> parse(std::string_view text) {
  auto fail = [text] { return std::unexpected(fmt::format("invalid semantic version: {}", text)); };
  Version version;
  std::string_view rest = text;
  if (std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    std::vector<std::string> pieces;
    // The build pieces are only validated; the build is stored whole as a single string.
    if (!split_identifiers(rest.substr(plus + 1), pieces, valid_identifier)) return fail();
    version.build = std::string(rest.substr(plus + 1));
    rest = rest.substr(0, plus);
  }
  // Only the first '-' splits, so "1.0.0-rc-1" has the single pre-release identifier "rc-1".
  if (std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    auto valid = [](std::string_view piece) {
      return valid_identifier(piece) && !(all_digits(piece) && piece.size() > 1 && piece[0] == '0');
    };
    if (!split_identifiers(rest.substr(dash + 1), version.prerelease, valid)) return fail();
    rest = rest.substr(0, dash);
  }
  std::vector<std::string> core;
  // all_digits checks the form, and read_number then rejects leading zeros and overflow.
  if (!split_identifiers(rest, core, all_digits) || core.size() != 3) return fail();
  if (!read_number(core[0], version.major) || !read_number(core[1], version.minor) ||
      !read_number(core[2], version.patch)) {
    return fail();
  }
  return version;
}

std::strong_ordering compare(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  if (a.prerelease.empty() != b.prerelease.empty()) {
    return a.prerelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  std::size_t shared = std::min(a.prerelease.size(), b.prerelease.size());
  for (std::size_t i = 0; i < shared; ++i) {
    const std::string& x = a.prerelease[i];
    const std::string& y = b.prerelease[i];
    bool x_number = all_digits(x);
    bool y_number = all_digits(y);
    if (x_number && y_number) {
      // For example, "9" against "10": the lengths 1 and 2 decide, so "9" comes first.
      if (auto c = x.size() <=> y.size(); c != 0) return c;  // no leading zeros: longer is larger
      if (auto c = x.compare(y) <=> 0; c != 0) return c;
    } else if (x_number != y_number) {
      return x_number ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = x.compare(y) <=> 0; c != 0) {
      return c;
    }
  }
  // When the shared identifiers are equal, the shorter list ranks lower: "alpha" is below
  // "alpha.1".
  return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace common::semver
