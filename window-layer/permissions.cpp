/*
 * Decides which "plugin:{family}|{command}" calls the window layer accepts from a page.
 * `parse_plugin_command` splits an identifier into a family and a command.
 * `plugin_command_allowed` refuses everything except the window "main" at `kAppOrigin`, then finds
 * the family in the fixed table `kMainWindowGrant` and checks that the command is in its list.
 * `plugin_refusal_text` builds the rejection message. All tables are constexpr arrays of string
 * views, so the grant is fixed when the program is built.
 */
#include "window-layer/permissions.hpp"

#include <algorithm>
#include <array>
#include <span>

#include <fmt/format.h>

#include "window-layer/asset_scheme.hpp"

namespace window_layer {

namespace {

// Pairs a family with its allowed commands; the span views one of the constexpr arrays below,
// which live for the whole program.
struct FamilyGrant {
  std::string_view family;
  std::span<const std::string_view> commands;
};

// The default sets of the layer's families, the deep-link plug-in's default
// set, and "set_fullscreen" of the window family. The self-update plug-in has
// no grant: updates go through the shell's own commands.
constexpr std::array<std::string_view, 8> kApp{"bundle_type",
                                               "identifier",
                                               "name",
                                               "version",
                                               "framework_version",
                                               "register_listener",
                                               "remove_listener",
                                               "supports_multiple_windows"};
constexpr std::array<std::string_view, 1> kDeepLink{"get_current"};
constexpr std::array<std::string_view, 4> kEvent{"listen", "unlisten", "emit", "emit_to"};
// Command names repeat across families ("new" is in image, menu and tray), but the lookup goes by
// family first, so each pair is a separate grant.
constexpr std::array<std::string_view, 5> kImage{"new", "from_bytes", "from_path", "rgba", "size"};
constexpr std::array<std::string_view, 22> kMenu{"new",
                                                 "append",
                                                 "prepend",
                                                 "insert",
                                                 "remove",
                                                 "remove_at",
                                                 "items",
                                                 "get",
                                                 "popup",
                                                 "create_default",
                                                 "set_as_app_menu",
                                                 "set_as_window_menu",
                                                 "set_as_windows_menu_for_nsapp",
                                                 "set_as_help_menu_for_nsapp",
                                                 "text",
                                                 "set_text",
                                                 "is_enabled",
                                                 "set_enabled",
                                                 "set_accelerator",
                                                 "is_checked",
                                                 "set_checked",
                                                 "set_icon"};
constexpr std::array<std::string_view, 8> kPath{"resolve_directory", "resolve", "normalize", "join",
                                                "dirname",           "extname", "basename",  "is_absolute"};
constexpr std::array<std::string_view, 1> kResources{"close"};
constexpr std::array<std::string_view, 12> kTray{"new",
                                                 "get_by_id",
                                                 "remove_by_id",
                                                 "set_icon",
                                                 "set_menu",
                                                 "set_tooltip",
                                                 "set_title",
                                                 "set_visible",
                                                 "set_temp_dir_path",
                                                 "set_icon_as_template",
                                                 "set_icon_with_as_template",
                                                 "set_show_menu_on_left_click"};
constexpr std::array<std::string_view, 4> kWebview{"get_all_webviews", "webview_position", "webview_size",
                                                   "internal_toggle_devtools"};
constexpr std::array<std::string_view, 29> kWindow{"get_all_windows",    "scale_factor",
                                                   "inner_position",     "outer_position",
                                                   "inner_size",         "outer_size",
                                                   "is_fullscreen",      "is_minimized",
                                                   "is_maximized",       "is_focused",
                                                   "is_decorated",       "is_resizable",
                                                   "is_maximizable",     "is_minimizable",
                                                   "is_closable",        "is_visible",
                                                   "is_enabled",         "title",
                                                   "current_monitor",    "primary_monitor",
                                                   "monitor_from_point", "available_monitors",
                                                   "cursor_position",    "theme",
                                                   "is_always_on_top",   "activity_name",
                                                   "scene_identifier",   "internal_toggle_maximize",
                                                   "set_fullscreen"};

// Each family appears once here; a family absent from this table has every command refused.
constexpr std::array<FamilyGrant, 10> kMainWindowGrant{{
    {"app", kApp},
    {"deep-link", kDeepLink},
    {"event", kEvent},
    {"image", kImage},
    {"menu", kMenu},
    {"path", kPath},
    {"resources", kResources},
    {"tray", kTray},
    {"webview", kWebview},
    {"window", kWindow},
}};

}  // namespace

std::optional<PluginCommand> parse_plugin_command(std::string_view identifier) {
  constexpr std::string_view kPrefix = "plugin:";
  // An identifier without this prefix is not a plugin call at all.
  if (!identifier.starts_with(kPrefix)) return std::nullopt;
  identifier.remove_prefix(kPrefix.size());
  std::size_t bar = identifier.find('|');
  // The family and the command must both be non-empty: "plugin:|x", "plugin:app|" and "plugin:app"
  // give none. Only the first '|' splits, so "plugin:a|b|c" gives family "a" and command "b|c".
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == identifier.size()) return std::nullopt;
  return PluginCommand{std::string(identifier.substr(0, bar)), std::string(identifier.substr(bar + 1))};
}

bool plugin_command_allowed(std::string_view label, std::string_view origin, const PluginCommand& command) {
  // Both checks come first, so any other window, or "main" showing a page of another origin, is
  // refused every command.
  if (label != "main" || origin != kAppOrigin) return false;
  for (const FamilyGrant& grant : kMainWindowGrant) {
    if (grant.family != command.family) continue;
    // The matching family decides: {"event", "emit"} passes, {"event", "once"} does not, and an
    // unknown family falls through to false.
    return std::ranges::find(grant.commands, command.command) != grant.commands.end();
  }
  return false;
}

std::string plugin_refusal_text(const PluginCommand& command) {
  // For example, "menu.popup not allowed on this window".
  return fmt::format("{}.{} not allowed on this window", command.family, command.command);
}

}  // namespace window_layer
