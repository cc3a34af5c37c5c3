// The application's built-in configuration as the window layer reads it: the
// program's identity, its windows, the security policy of its pages and the
// plug-in settings. One immutable value, built once at start-up.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/semver.hpp"

namespace window_layer {

struct WindowConfig {
  std::string label;
  std::string url;  // an application path served from the embedded assets
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool create = false;  // opened by the layer itself at start-up
  bool drag_drop_enabled = false;
  // "#rrggbb" the window shows before its page draws anything (the page's own
  // background, so the window's colour never changes under the start); empty
  // for the toolkit's own.
  std::string background_color;
};

// One directive of the content security policy: its name and its sources.
struct CspDirective {
  std::string name;
  std::vector<std::string> sources;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  common::semver::Version parsed_version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  std::vector<CspDirective> csp;
  // Plug-in settings by plug-in name ("deep-link", "updater").
  nlohmann::json plugins = nlohmann::json::object();
};

}  // namespace window_layer
