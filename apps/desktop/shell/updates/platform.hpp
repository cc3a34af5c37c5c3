// Constants of this build's self-update.
#pragma once

#include <string_view>

namespace shell::updates {

// The platform identifier of this build: sent with the manifest request and
// used in the installer address.
inline constexpr std::string_view kPlatform = "linux-x64";
// The member of a manifest's "platforms" object that describes this build's package.
inline constexpr std::string_view kManifestTarget = "linux-x86_64";
inline constexpr std::string_view kManifestPath = "desktop-updates/manifest";
// The description of the browser build in the resource folder.
inline constexpr std::string_view kBrowserRuntimeFile = "browser-runtime/ostrelin-runtime.json";

}  // namespace shell::updates
