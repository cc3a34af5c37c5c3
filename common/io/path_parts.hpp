// Paths taken apart by their components, the way the front end's path texts
// are compared: repeated and trailing separators make no difference.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common::paths {

struct PathParts {
  bool absolute = false;
  std::vector<std::string> components;  // without empty ones

  // The path written back: "/" between components, a leading "/" when
  // absolute; "" for a relative path without components.
  std::string text() const;
  friend bool operator==(const PathParts&, const PathParts&) = default;
};

PathParts split_path(std::string_view text);

// The parent of a path text: none for the empty path and for "/", "" for a
// single relative component ("a" → ""), else the path without its last
// component ("/a/b/" → "/a").
std::optional<std::string> parent_text(std::string_view text);

}  // namespace common::paths
