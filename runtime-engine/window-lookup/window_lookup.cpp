/*
 * Builds two lookups from one window list. One is the set of (pid, window) pairs for checking that
 * a window still exists. The other maps each pid to its largest normal, visible window, taken as
 * the browser window.
 */
#include "runtime-engine/window-lookup/window_lookup.hpp"

#include <limits>

namespace runtime_engine::window_lookup {

namespace {

std::optional<std::uint32_t> as_u32(const std::optional<std::int64_t>& value) {
  // Negative numbers and numbers above 4294967295 are treated as unknown, and the window is
  // skipped.
  if (!value || *value < 0 || *value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

bool is_browser_candidate(const WindowDescription& window) {
  // An unknown layer, visibility or size rules the window out.
  return window.layer == 0 && window.on_screen == true && window.size && window.size->first >= 300 &&
         window.size->second >= 180;
}

}  // namespace

WindowSnapshot WindowSnapshot::from(const std::vector<WindowDescription>& windows) {
  WindowSnapshot snapshot;
  std::unordered_map<std::uint32_t, std::pair<std::uint32_t, double>> candidates;
  for (const auto& window : windows) {
    auto pid = as_u32(window.pid);
    auto number = as_u32(window.number);
    if (!pid || !number) continue;
    snapshot.windows_.emplace(*pid, *number);
    if (!is_browser_candidate(window)) continue;
    const double area = window.size->first * window.size->second;
    auto [it, inserted] = candidates.try_emplace(*pid, *number, area);
    // The strict > keeps the first listed of equal areas, so 800x600 (480000) replaces 400x300,
    // but a second 800x600 does not.
    if (!inserted && area > it->second.second) it->second = {*number, area};
  }
  for (const auto& [pid, chosen] : candidates) snapshot.browser_windows_.emplace(pid, chosen.first);
  return snapshot;
}

std::optional<std::uint32_t> WindowSnapshot::browser_window_for(std::uint32_t pid) const {
  auto found = browser_windows_.find(pid);
  if (found == browser_windows_.end()) return std::nullopt;
  return found->second;
}

bool WindowSnapshot::contains(std::uint32_t pid, std::uint32_t window) const {
  return windows_.contains({pid, window});
}

}  // namespace runtime_engine::window_lookup
