/*
 * Splits path text on '/' into its non-empty components plus an absolute flag, and joins them back
 * together; parent_text drops the last component between the two steps.
 */
#include "common/io/path_parts.hpp"

namespace common::paths {

std::string PathParts::text() const {
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) out += '/';
    out += components[i];
  }
  return out;
}

PathParts split_path(std::string_view text) {
  PathParts parts;
  parts.absolute = !text.empty() && text.front() == '/';
  std::size_t start = 0;
  // Using <= lets the last component, which has no '/' after it, be taken: "/a//b" gives "a" and
  // "b".
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) parts.components.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::optional<std::string> parent_text(std::string_view text) {
  PathParts parts = split_path(text);
  if (parts.components.empty()) return std::nullopt;
  parts.components.pop_back();
  return parts.text();
}

}  // namespace common::paths
