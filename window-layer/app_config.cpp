/*
 * Parses a "MAJOR.MINOR.PATCH" version after dropping any "-" pre-release or "+" build suffix; for
 * example "1.2.3-beta+7" is read as 1, 2, 3.
 */
#include "window-layer/app_config.hpp"

#include <charconv>

#include <fmt/format.h>

namespace window_layer {

namespace {

// Rejects an empty part, non-digits, trailing characters, values beyond unsigned and leading
// zeros, so "0" passes but "02" fails.
std::expected<unsigned, std::string> parse_number(std::string_view part, std::string_view whole) {
  unsigned value = 0;
  auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (part.empty() || error != std::errc() || end != part.data() + part.size() || (part.size() > 1 && part[0] == '0')) {
    return std::unexpected(fmt::format("invalid semantic version: {}", whole));
  }
  return value;
}

}  // namespace

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
  std::string_view core = text.substr(0, text.find_first_of("-+"));
  std::size_t first = core.find('.');
  // Without a first dot, second stays npos and the text is rejected.
  std::size_t second = first == std::string_view::npos ? first : core.find('.', first + 1);
  if (second == std::string_view::npos) return std::unexpected(fmt::format("invalid semantic version: {}", text));
  SemanticVersion version;
  auto major = parse_number(core.substr(0, first), text);
  auto minor = parse_number(core.substr(first + 1, second - first - 1), text);
  auto patch = parse_number(core.substr(second + 1), text);
  if (!major) return std::unexpected(major.error());
  if (!minor) return std::unexpected(minor.error());
  if (!patch) return std::unexpected(patch.error());
  return SemanticVersion{*major, *minor, *patch};
}

}  // namespace window_layer
