// The identifier of the automation extension the program ships, a build
// constant derived from the key in the extension's manifest.
#pragma once

#include <string_view>

#include "runtime-engine/browser/automation_build.hpp"

namespace automation_bridge {

inline constexpr std::string_view kExtensionId = runtime_engine::browser::kAutomationExtensionId;

}  // namespace automation_bridge
