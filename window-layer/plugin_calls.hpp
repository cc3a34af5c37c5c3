// The window layer's own calls that pages make as "plugin:{family}|{command}":
// events, paths, fullscreen and deep links. Each call passes the permission
// check first; granted calls this layer does not provide are refused clearly.
#pragma once

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "window-layer/app_handle.hpp"
#include "window-layer/event_hub.hpp"

namespace window_layer {

// Window operations the calls need; the GTK backend and tests implement it.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual std::expected<void, std::string> set_fullscreen(std::string_view label, bool value) = 0;
  virtual std::expected<bool, std::string> is_fullscreen(std::string_view label) = 0;
};

// The links ("ostrelin://…") the program was opened with, most recent launch.
class DeepLinks {
 public:
  void set(std::vector<std::string> urls);
  // The current links, or none when the program was opened without any.
  std::optional<std::vector<std::string>> current() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> urls_;
};

// The event through which a later launch's links reach the page.
inline constexpr std::string_view kDeepLinkEvent = "deep-link://new-url";

// The links among a launch's arguments: those with a registered scheme.
std::vector<std::string> deep_links_in(const std::vector<std::string>& arguments,
                                       const std::vector<std::string>& schemes);

struct PluginEnvironment {
  AppHandle& app;
  WindowControl& windows;
  EventHub& events;
  DeepLinks& deep_links;
  std::filesystem::path download_dir;
};

using PluginOutcome = std::expected<nlohmann::json, nlohmann::json>;

// Runs the call `identifier` with `args` for the page of `origin` in the window
// `label`. Refused calls reject with a text.
PluginOutcome call_plugin(PluginEnvironment& environment, std::string_view label, std::string_view origin,
                          std::string_view identifier, const nlohmann::json& args);

}  // namespace window_layer
