// Finding the bridge: the port in the discovery file of the user's temporary
// folder.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "common/io/paths.hpp"

namespace native_host {

// The folder of the discovery file, the user's temporary folder (same rule
// as the bridge's), held open as it was checked: the file is read through
// it, never through its path looked up again. The error names each folder
// that cannot be used.
std::expected<common::paths::UserFolder, std::string> discovery_folder();

// The discovery file in `folder`, reached through the folder as checked.
std::filesystem::path discovery_file(const common::paths::UserFolder& folder);

// Reads the discovery file and takes its member "port": a non-negative JSON
// integer, of which the low 16 bits are the port. Errors: the file error's
// text, "discovery file is not a regular file" (a link, a pipe, a device),
// "discovery file is too large" (beyond 4 KiB), the JSON reader's text, or
// "missing bridge port".
std::expected<std::uint16_t, std::string> read_bridge_port(const std::filesystem::path& path);

}  // namespace native_host
