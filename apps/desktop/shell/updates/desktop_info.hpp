// What the front end learns about the installed program before it looks for
// a newer release.
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "apps/desktop/shell/context/deployment.hpp"
#include "window-layer/app_handle.hpp"

namespace shell::updates {

// {"version", "platform", "osVersion", "browserRuntimeVersion",
// "autoUpdateSupported"} in this order. Fails only when the resource folder
// cannot be determined. Reads the runtime description and the system version
// anew on every call.
std::expected<nlohmann::ordered_json, std::string> desktop_update_info(const window_layer::AppHandle& app,
                                                                       const Deployment& deployment);

// Whether this build may update itself: its update key is not blank.
bool auto_update_supported(const Deployment& deployment);

}  // namespace shell::updates
