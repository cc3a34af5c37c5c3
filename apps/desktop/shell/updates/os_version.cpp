/*
 * Reads an os-release style file and returns the value of its VERSION_ID line. Each line is
 * trimmed, and the matching value is unquoted shell-style and then trimmed again.
 */
#include "apps/desktop/shell/updates/os_version.hpp"

#include <optional>

#include "common/io/files.hpp"

namespace shell::updates {

namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n\f\v";

std::string_view trim(std::string_view text) {
  std::size_t first = text.find_first_not_of(kWhiteSpace);
  // An all-blank text gives an empty view instead of an out-of-range substr.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

// A shell-style value: single quotes keep everything; double quotes allow the
// escapes \" \\ \$ \`; unquoted text allows a backslash before any character.
std::string unquote(std::string_view value) {
  std::string out;
  char quote = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    // Inside single quotes no escape applies; only the closing quote ends the mode.
    if (quote == '\'') {
      if (c == '\'')
        quote = 0;
      else
        out += c;
    } else if (c == '\\' && i + 1 < value.size() &&
               (quote == 0 || std::string_view("\"\\$`").find(value[i + 1]) != std::string_view::npos)) {
      out += value[++i];
    } else if (quote == '"' && c == '"') {
      quote = 0;
    } else if (quote == 0 && (c == '"' || c == '\'')) {
      quote = c;
    } else {
      out += c;
    }
  }
  // An unclosed quote is not an error; the text up to the end is kept.
  return out;
}

}  // namespace

std::expected<std::string, std::string> os_version(const std::filesystem::path& file) {
  auto content = common::files::read_file(file);
  if (!content) return std::unexpected(common::files::error_text(content.error()));
  std::string_view rest = *content;
  std::optional<std::string> found;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = trim(rest.substr(0, end));
    // A last line without '\n' is still read.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // Each match overwrites the one before, so the last VERSION_ID wins; 11 is the length of
    // "VERSION_ID=".
    if (line.starts_with("VERSION_ID=")) found = std::string(trim(unquote(line.substr(11))));
  }
  if (!found) return std::unexpected(std::string("无法读取系统版本"));
  return *found;
}

}  // namespace shell::updates
