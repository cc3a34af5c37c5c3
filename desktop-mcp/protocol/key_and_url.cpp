// The key names of the key-press action and the navigation URLs of the browser tools.
#include <algorithm>
#include <array>
#include <vector>

#include "common/url/url.hpp"
#include "desktop-mcp/protocol/validate.hpp"

namespace desktop_mcp::protocol {

// Splits on every "+", so "Control+Shift+a" gives three parts. Every part but the last must be a
// different modifier, and the last is the key. "Control++" gives "Control", "" and "", and fails
// because "" is not a modifier, so the plus key is spelled "Plus".
bool valid_key(std::string_view text) {
  if (text.size() > 80) return false;
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    auto plus = text.find('+', start);
    parts.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  static constexpr std::array<std::string_view, 4> kModifiers = {"Alt", "Control", "Meta", "Shift"};
  std::vector<std::string_view> seen;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (std::find(kModifiers.begin(), kModifiers.end(), parts[i]) == kModifiers.end()) return false;
    if (std::find(seen.begin(), seen.end(), parts[i]) != seen.end()) return false;
    seen.push_back(parts[i]);
  }
  // The split loop always pushes at least one part, so back() exists even for empty text.
  std::string_view key = parts.back();
  // A one-character key must be an ASCII letter or digit or one of the listed punctuation marks.
  // An empty key matches no name in the list below, so it fails.
  if (key.size() == 1) {
    char c = key[0];
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return alnum || std::string_view("',-./;=[\\]`").find(c) != std::string_view::npos;
  }
  static constexpr std::array<std::string_view, 16> kNames = {
      "Enter", "Tab", "Escape", "Backspace", "Delete",  "Insert",    "Space",     "Plus",
      "Home",  "End", "PageUp", "PageDown",  "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight"};
  return std::find(kNames.begin(), kNames.end(), key) != kNames.end();
}

Message valid_http_url(std::string_view text) {
  auto url = common::url::parse(text);
  if (!url) return "Invalid URL";
  // A URL that parses still fails when its scheme is not http or https, when it has no host, or
  // when it carries user credentials.
  if ((url->scheme != "http" && url->scheme != "https") || !url->host || url->has_credentials()) {
    return "Only HTTP(S) URLs without credentials are supported";
  }
  return std::nullopt;
}

}  // namespace desktop_mcp::protocol
