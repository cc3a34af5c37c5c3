#include "native-host/bridge_port.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include <nlohmann/json.hpp>

#include "automation-bridge/lib/discovery.hpp"
#include "common/io/files.hpp"
#include "common/io/folder_check.hpp"
#include "common/io/paths.hpp"

namespace native_host {

std::expected<common::paths::UserFolder, std::string> discovery_folder() { return common::paths::user_temp_dir(); }

std::filesystem::path discovery_file(const common::paths::UserFolder& folder) {
  return common::paths::through(folder.handle, automation_bridge::kDiscoveryFileName);
}

namespace {

// The discovery file is a dozen bytes; anything much larger is not one.
constexpr std::size_t kDiscoveryLimit = 4096;

std::string system_text(int error) {
  return common::files::error_text(std::error_code(error, std::generic_category()));
}

// The file's content when it is a regular file (not a link, a pipe or a
// device, which could hold the host forever) of at most `kDiscoveryLimit` bytes.
std::expected<std::string, std::string> read_discovery(const std::filesystem::path& path) {
  const std::string not_regular = "discovery file is not a regular file";
  common::files::Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!file) return std::unexpected(errno == ELOOP ? not_regular : system_text(errno));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return std::unexpected(system_text(errno));
  if (!S_ISREG(info.st_mode)) return std::unexpected(not_regular);
  std::string text;
  if (auto read = common::files::read_all(file.get(), text, kDiscoveryLimit + 1); !read) {
    return std::unexpected(common::files::error_text(read.error()));
  }
  if (text.size() > kDiscoveryLimit) return std::unexpected(std::string("discovery file is too large"));
  return text;
}

}  // namespace

std::expected<std::uint16_t, std::string> read_bridge_port(const std::filesystem::path& path) {
  auto text = read_discovery(path);
  if (!text) return std::unexpected(std::move(text).error());
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(*text);
  } catch (const nlohmann::json::exception& error) {  // malformed, or a number beyond every number type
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
