// The identifier of the automation extension the program ships.
#pragma once

#include <string_view>

namespace automation_bridge {

inline constexpr std::string_view kExtensionId = "bockjhhdehmhhgeplhfbiihlffdaahib";

}  // namespace automation_bridge
