/*
 * Builds the discovery file's text, the port as a compact JSON object, and writes it in one atomic
 * replacement with owner-only access.
 */
#include "automation-bridge/lib/discovery.hpp"

#include <fmt/format.h>

#include "common/io/files.hpp"

namespace automation_bridge {

// Doubled braces are fmt's escape for literal ones, so port 8080 gives {"port":8080}.
std::string discovery_content(std::uint16_t port) { return fmt::format("{{\"port\":{}}}", port); }

std::expected<void, std::error_code> write_discovery(const std::filesystem::path& path, std::uint16_t port) {
  return common::files::replace_atomically(path, discovery_content(port), common::files::Access::owner);
}

}  // namespace automation_bridge
