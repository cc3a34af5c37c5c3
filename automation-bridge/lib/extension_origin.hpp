// The automation extension's origin, the only caller the bridge and the native
// host accept. Header only: the native host uses it without linking the bridge.
#pragma once

#include <string>
#include <string_view>

#include "automation-bridge/lib/extension_id.hpp"

namespace automation_bridge {

// "chrome-extension://" followed by the extension's identifier.
inline std::string extension_origin() { return std::string("chrome-extension://") + std::string(kExtensionId); }

// True for the extension's origin, with or without one trailing "/"; compared
// byte for byte.
inline bool is_extension_origin(std::string_view origin) {
  const std::string expected = extension_origin();
  if (origin == expected) return true;
  return origin.size() == expected.size() + 1 && origin.substr(0, expected.size()) == expected && origin.back() == '/';
}

}  // namespace automation_bridge
