// The discovery file through which the native host finds the bridge's port.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace automation_bridge {

inline constexpr const char* kDiscoveryFileName = "ostrelin-automation-bridge.json";

// {"port":N}, compact, without a line end.
std::string discovery_content(std::uint16_t port);

// Replaces the file atomically with mode 0600. The new file is created
// exclusively and renamed into place, so a symbolic link or another user's
// file at the path is never written through.
std::expected<void, std::error_code> write_discovery(const std::filesystem::path& path, std::uint16_t port);

}  // namespace automation_bridge
