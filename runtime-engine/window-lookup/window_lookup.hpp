// Which on-screen window belongs to which browser process. One capture lists
// every top-level window of the display with its owner process; the listings
// of account browsers and ephemeral sessions use it to remember each visible
// browser's window and to notice when the user has closed it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace runtime_engine::window_lookup {

// One window as the display describes it; absent values are unknown.
struct WindowDescription {
  std::optional<std::int64_t> pid;     // owner process
  std::optional<std::int64_t> number;  // window id
  std::optional<std::int64_t> layer;   // 0 for a normal window
  std::optional<bool> on_screen;
  std::optional<std::pair<double, double>> size;  // width, height
};

class WindowSnapshot {
 public:
  // Builds the snapshot from descriptions in stacking (list) order: every
  // window with usable numbers counts as present; a process's browser window
  // is its largest normal on-screen window of at least 300 x 180 (the first
  // listed of equal sizes).
  static WindowSnapshot from(const std::vector<WindowDescription>& windows);

  std::optional<std::uint32_t> browser_window_for(std::uint32_t pid) const;
  bool contains(std::uint32_t pid, std::uint32_t window) const;

 private:
  std::set<std::pair<std::uint32_t, std::uint32_t>> windows_;
  std::unordered_map<std::uint32_t, std::uint32_t> browser_windows_;
};

// A capture of the window list; none when no list could be obtained (no
// display, or the display failed), which is different from an empty list.
using Capture = std::function<std::optional<WindowSnapshot>()>;

// Defined in window_x11.cpp.
// The list of the X display named by DISPLAY: the window manager's client list
// when one runs, else the top-level windows found by walking the window tree.
std::optional<WindowSnapshot> capture();

}  // namespace runtime_engine::window_lookup
