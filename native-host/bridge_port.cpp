#include "native-host/bridge_port.hpp"

#include <nlohmann/json.hpp>

#include "automation-bridge/lib/discovery.hpp"
#include "common/files.hpp"
#include "common/paths.hpp"

namespace native_host {

std::expected<std::filesystem::path, std::string> discovery_path() {
  auto folder = common::paths::user_temp_dir();
  if (!folder) return std::unexpected(std::move(folder).error());
  return *folder / automation_bridge::kDiscoveryFileName;
}

std::expected<std::uint16_t, std::string> read_bridge_port(const std::filesystem::path& path) {
  auto text = common::files::read_file(path);
  if (!text) return std::unexpected(common::files::error_text(text.error()));
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(*text);
  } catch (const nlohmann::json::parse_error& error) {
    return std::unexpected(std::string(error.what()));
  }
  const std::string missing = "missing bridge port";
  if (!document.is_object()) return std::unexpected(missing);
  auto port = document.find("port");
  if (port == document.end()) return std::unexpected(missing);
  // Integers without fraction or exponent only; negative ones are refused.
  if (port->is_number_unsigned()) return static_cast<std::uint16_t>(port->get<std::uint64_t>() & 0xFFFF);
  if (port->is_number_integer() && port->get<std::int64_t>() >= 0) {
    return static_cast<std::uint16_t>(port->get<std::int64_t>() & 0xFFFF);
  }
  return std::unexpected(missing);
}

}  // namespace native_host
