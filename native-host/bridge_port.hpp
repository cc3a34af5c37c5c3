// Finding the bridge: the port in the discovery file of the user's temporary
// folder.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace native_host {

// The discovery file's path (same rule as the bridge's); the error names
// the user's temporary folder that cannot be used.
std::expected<std::filesystem::path, std::string> discovery_path();

// Reads the discovery file and takes its member "port": a non-negative JSON
// integer, of which the low 16 bits are the port. Errors: the file error's
// text, "discovery file is not a regular file" (a link, a pipe, a device),
// "discovery file is too large" (beyond 4 KiB), the JSON reader's text, or
// "missing bridge port".
std::expected<std::uint16_t, std::string> read_bridge_port(const std::filesystem::path& path);

}  // namespace native_host
