/*
 * Collects what the front end shows about the installed program: version, platform, system
 * version, browser runtime id, and whether self-update is possible. Only a failure to resolve the
 * resource folder makes it fail. An unreadable system version or runtime description turns into an
 * empty string.
 */
#include "apps/desktop/shell/updates/desktop_info.hpp"

#include "apps/desktop/shell/updates/os_version.hpp"
#include "apps/desktop/shell/updates/platform.hpp"
#include "common/io/files.hpp"

namespace shell::updates {

namespace {

// The "id" text of the runtime description, or "" for anything else.
std::string browser_runtime_version(const std::filesystem::path& resource_dir) {
  // A missing file, invalid JSON (parsed without exceptions), a non-object, or an absent or
  // non-string id each give an empty string.
  auto content = common::files::read_file(resource_dir / kBrowserRuntimeFile);
  if (!content) return {};
  auto description = nlohmann::json::parse(*content, nullptr, false);
  if (description.is_discarded() || !description.is_object()) return {};
  auto id = description.find("id");
  if (id == description.end() || !id->is_string()) return {};
  return id->get<std::string>();
}

}  // namespace

bool auto_update_supported(const Deployment& deployment) {
  // Blank means empty or only whitespace, so a key of just spaces and newlines turns self-update
  // off.
  return deployment.update_public_key.find_first_not_of(" \t\r\n\f\v") != std::string::npos;
}

std::expected<nlohmann::ordered_json, std::string> desktop_update_info(const window_layer::AppHandle& app,
                                                                       const Deployment& deployment) {
  auto resource_dir = app.resource_dir();
  if (!resource_dir) return std::unexpected(resource_dir.error());
  nlohmann::ordered_json info = nlohmann::ordered_json::object();
  info["version"] = deployment.version;
  info["platform"] = kPlatform;
  info["osVersion"] = os_version().value_or(std::string());
  info["browserRuntimeVersion"] = browser_runtime_version(*resource_dir);
  info["autoUpdateSupported"] = auto_update_supported(deployment);
  return info;
}

}  // namespace shell::updates
