// Which of the window layer's own "plugin:{family}|{command}" calls a page may
// make: a fixed grant to the window "main", for the program's own pages only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace window_layer {

// The family and command of an identifier "plugin:{family}|{command}".
struct PluginCommand {
  std::string family;
  std::string command;
};

// Splits an identifier; none when it is not of that form.
std::optional<PluginCommand> parse_plugin_command(std::string_view identifier);

// True when the page of `origin` in the window `label` may call `command`:
// only the window "main" at the program's own origin holds a grant.
bool plugin_command_allowed(std::string_view label, std::string_view origin, const PluginCommand& command);

// The text a refused call is rejected with.
std::string plugin_refusal_text(const PluginCommand& command);

}  // namespace window_layer
