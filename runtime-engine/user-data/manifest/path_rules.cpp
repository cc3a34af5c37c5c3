/*
 * Classifies relative profile paths by their components. `any_component` splits on "/" and "\",
 * skips empty components and lower-cases each one in ASCII. Each rule then tests exact membership
 * in a fixed name list, so a name must equal a whole component: "Codecache" or "CacheStorage"
 * never match.
 */
#include "runtime-engine/user-data/manifest/path_rules.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace userdata_manifest {

namespace {

// Only A-Z are lowered; other bytes, including non-ASCII ones, are kept as they are.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Calls `match` with each non-empty, lower-cased component until it answers true.
template <class Match>
bool any_component(std::string_view path, Match match) {
  std::size_t start = 0;
  // `start <= size` lets the last component after the final separator be examined. For
  // "//Default//cache//" the components tried are "default" and "cache". An empty path runs once
  // with an empty component and answers false.
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !is_separator(path[end])) ++end;
    if (end > start && match(ascii_lower(path.substr(start, end - start)))) return true;
    start = end + 1;
  }
  return false;
}

template <std::size_t N>
bool one_of(const std::string& component, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), component) != names.end();
}

constexpr std::array<std::string_view, 5> cache_folders = {"cache", "gpucache", "dawncache", "code cache",
                                                           "shadercache"};
constexpr std::array<std::string_view, 2> model_stores = {"optimizationguidemodelsmanifest",
                                                          "optimization_guide_model_store"};
constexpr std::array<std::string_view, 3> shader_caches = {"dawnwebgpucache", "graphitedawncache", "dawngraphitecache"};

}  // namespace

bool is_cache_path(std::string_view path) {
  return any_component(path, [](const std::string& c) { return one_of(c, cache_folders); });
}

// Model stores count only as the first component. A leading separator makes that component empty,
// so "/optimization_guide_model_store" is not rebuildable, while the shader caches match at any
// depth.
bool is_rebuildable_browser_path(std::string_view path) {
  const auto first_end = std::find_if(path.begin(), path.end(), is_separator);
  const auto first = ascii_lower(std::string_view(path.begin(), first_end));
  if (one_of(first, model_stores)) return true;
  return any_component(path, [](const std::string& c) { return one_of(c, shader_caches); });
}

}  // namespace userdata_manifest
