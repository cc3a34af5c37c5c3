// The identifier of the automation extension the program ships, a build
// constant derived from the key in the extension's manifest.
#pragma once

#include <string_view>

#include "automation-extension/extension_id.hpp"

namespace automation_bridge {

inline constexpr std::string_view kExtensionId = automation_extension::kExtensionId;

}  // namespace automation_bridge
