// The operating system's version: VERSION_ID of os-release(5).
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace shell::updates {

inline constexpr const char* kOsReleaseFile = "/etc/os-release";

// The value of VERSION_ID in `file` (quotes and escapes removed, white space
// trimmed). An unreadable file fails with the system's error text; a file
// without VERSION_ID fails with "无法读取系统版本".
std::expected<std::string, std::string> os_version(const std::filesystem::path& file = kOsReleaseFile);

}  // namespace shell::updates
