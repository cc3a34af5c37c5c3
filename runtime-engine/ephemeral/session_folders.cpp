#include "runtime-engine/ephemeral/session_folders.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <limits>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "common/io/files.hpp"
#include "common/io/path_parts.hpp"
#include "common/io/remove_tree.hpp"
#include "common/json/json_write.hpp"

namespace runtime_engine::ephemeral {

namespace {

using browser_protocol::StartAccountRequest;
using browser_protocol::UserDataMode;
using common::json::Json;
using common::paths::PathParts;

constexpr std::string_view kLayoutMismatch = "ephemeral profile must use an isolated session directory";

bool is_dot_component(const std::string& part) { return part == "." || part == ".."; }

bool has_dot_component(const PathParts& parts) {
  for (const auto& part : parts.components) {
    if (is_dot_component(part)) return true;
  }
  return false;
}

// A session id that can name exactly one folder inside the sessions folder.
bool is_folder_name(const std::string& id) {
  return !id.empty() && !is_dot_component(id) && id.find('/') == std::string::npos;
}

std::string os_text(int error) { return common::files::error_text(std::error_code(error, std::generic_category())); }

std::optional<std::uint32_t> read_pid(const Json& value) {
  if (!value.is_number_integer()) return std::nullopt;
  if (value.is_number_unsigned()) {
    auto n = value.get<std::uint64_t>();
    if (n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(n);
  }
  auto n = value.get<std::int64_t>();
  if (n < 0 || n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

// Gone only when the id is a positive signed number and a signal-0 probe
// finds no such process; everything else counts as alive.
bool process_gone(std::uint32_t pid) {
  auto signed_pid = static_cast<std::int32_t>(pid);
  if (signed_pid <= 0) return false;
  return ::kill(signed_pid, 0) != 0 && errno == ESRCH;
}

// The owner file of the folder `name` inside the open folder, read without
// following links; none when it cannot be read.
std::optional<std::string> read_owner_file(int folder_fd, const char* name) {
  int session_fd = ::openat(folder_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (session_fd < 0) return std::nullopt;
  common::files::Descriptor file(
      ::openat(session_fd, std::string(kOwnerFileName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  ::close(session_fd);
  if (!file) return std::nullopt;
  std::string text;
  if (!common::files::read_all(file.get(), text)) return std::nullopt;
  return text;
}

bool owner_gone(const Owner& owner) {
  if (!process_gone(owner.runtime)) return false;
  return !owner.browser || process_gone(*owner.browser);
}

// A session folder inside an open sessions folder, with its owner record.
struct OwnedFolder {
  std::string name;
  Owner owner;
};

// The folders directly inside the open folder whose owner file reads as an
// owner record, in listing order; entries that are no folder, links, or
// without a readable owner file are passed over. Error: the system's text
// when the folder cannot be listed.
std::expected<std::vector<OwnedFolder>, std::string> owned_folders(int folder_fd) {
  int list_fd = ::dup(folder_fd);
  DIR* dir = list_fd < 0 ? nullptr : ::fdopendir(list_fd);
  if (!dir) {
    int error = errno;
    if (list_fd >= 0) ::close(list_fd);
    return std::unexpected(os_text(error));
  }
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);

  std::vector<OwnedFolder> owned;
  for (auto& name : names) {
    struct stat entry_info {};
    if (::fstatat(folder_fd, name.c_str(), &entry_info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(entry_info.st_mode)) continue;
    auto text = read_owner_file(folder_fd, name.c_str());
    if (!text) continue;
    auto owner = parse_owner(*text);
    if (owner) owned.push_back({std::move(name), *owner});
  }
  return owned;
}

// The sessions folder opened without following a link: none when it does
// not exist or is a link (left alone), an error text when it cannot be
// opened otherwise.
std::expected<std::optional<common::files::Descriptor>, std::string> open_sessions_folder(
    const std::filesystem::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return std::nullopt;
  common::files::Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return std::unexpected(os_text(errno));
  return std::optional<common::files::Descriptor>(std::move(fd));
}

}  // namespace

std::optional<Owner> parse_owner(std::string_view text) {
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  Owner owner;
  if (value.is_array()) {
    if (value.size() != 2) return std::nullopt;
    auto runtime = read_pid(value[0]);
    if (!runtime) return std::nullopt;
    owner.runtime = *runtime;
    if (!value[1].is_null()) {
      owner.browser = read_pid(value[1]);
      if (!owner.browser) return std::nullopt;
    }
    return owner;
  }
  if (!value.is_object()) return std::nullopt;
  auto runtime = value.find("runtime");
  if (runtime == value.end()) return std::nullopt;
  auto runtime_pid = read_pid(*runtime);
  if (!runtime_pid) return std::nullopt;
  owner.runtime = *runtime_pid;
  if (auto browser = value.find("browser"); browser != value.end() && !browser->is_null()) {
    owner.browser = read_pid(*browser);
    if (!owner.browser) return std::nullopt;
  }
  return owner;
}

std::expected<std::filesystem::path, std::string> root(const StartAccountRequest& request) {
  PathParts profile = common::paths::split_path(request.user_data_path);
  if (profile.components.empty()) return std::unexpected(std::string("missing session directory"));
  PathParts cache = common::paths::split_path(request.cache_path);
  // "." and ".." would let the checks below pass for a folder that is not the
  // session's own (for example ".../ephemeral-sessions/../user-data").
  if (has_dot_component(profile) || has_dot_component(cache) || profile.components.size() < 3 ||
      !is_folder_name(request.lease.session_id)) {
    return std::unexpected(std::string(kLayoutMismatch));
  }
  const auto& parts = profile.components;
  const std::size_t n = parts.size();
  if (parts[n - 1] != "user-data" || parts[n - 2] != request.lease.session_id || parts[n - 3] != "ephemeral-sessions") {
    return std::unexpected(std::string(kLayoutMismatch));
  }
  PathParts session = profile;
  session.components.pop_back();
  PathParts expected_cache = session;
  expected_cache.components.push_back("cache");
  if (cache != expected_cache) return std::unexpected(std::string(kLayoutMismatch));
  return std::filesystem::path(session.text());
}

Outcome write_owner(const std::filesystem::path& session_folder, std::optional<std::uint32_t> browser) {
  common::json::OrderedJson record = common::json::OrderedJson::object();
  record["runtime"] = static_cast<std::uint32_t>(::getpid());
  record["browser"] = browser ? common::json::OrderedJson(*browser) : common::json::OrderedJson(nullptr);
  auto written = common::files::write_file(session_folder / kOwnerFileName, common::json::write_compact(record),
                                           common::files::Access::owner);
  if (!written) return std::unexpected(common::files::error_text(written.error()));
  return {};
}

Outcome prepare(const StartAccountRequest& request) {
  if (request.user_data_mode == UserDataMode::persistent) return {};
  auto session = root(request);
  if (!session) return std::unexpected(session.error());
  const auto sessions = session->parent_path();
  if (auto created = common::files::create_folders(sessions); !created) {
    return std::unexpected(common::files::error_text(created.error()));
  }
  if (auto reaped = reap(sessions); !reaped) return reaped;
  if (::mkdir(session->c_str(), 0700) != 0) {
    return std::unexpected(fmt::format("create ephemeral session: {}", os_text(errno)));
  }
  return write_owner(*session, std::nullopt);
}

Outcome launched(const StartAccountRequest& request, std::uint32_t browser_pid) {
  if (request.user_data_mode == UserDataMode::persistent) return {};
  auto session = root(request);
  if (!session) return std::unexpected(session.error());
  return write_owner(*session, browser_pid);
}

Outcome cleanup(const StartAccountRequest& request) {
  if (request.user_data_mode == UserDataMode::persistent) return {};
  auto session = root(request);
  if (!session) return std::unexpected(session.error());
  // Helper processes of a browser that just ended may still write into the
  // folder while it is removed; a removal that meets a newly written entry
  // is tried again a few times before it counts as failed.
  auto removed = common::files::remove_tree(*session);
  for (int attempt = 1; !removed && removed.error() == std::errc::directory_not_empty && attempt < 5; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100 * attempt));
    removed = common::files::remove_tree(*session);
  }
  if (!removed && removed.error() != std::errc::no_such_file_or_directory) {
    return std::unexpected(fmt::format("remove ephemeral session: {}", common::files::error_text(removed.error())));
  }
  return {};
}

Outcome reap(const std::filesystem::path& folder) {
  auto opened = open_sessions_folder(folder);
  if (!opened) return std::unexpected(opened.error());
  if (!*opened) return {};
  const int folder_fd = (*opened)->get();
  auto owned = owned_folders(folder_fd);
  if (!owned) return std::unexpected(owned.error());
  for (const auto& session : *owned) {
    if (owner_gone(session.owner)) (void)common::files::remove_tree_at(folder_fd, session.name.c_str());
  }
  return {};
}

std::vector<StrandedSession> stranded_sessions(const std::filesystem::path& folder) {
  auto opened = open_sessions_folder(folder);
  if (!opened || !*opened) return {};
  auto owned = owned_folders((*opened)->get());
  if (!owned) return {};
  std::vector<StrandedSession> stranded;
  for (const auto& session : *owned) {
    const Owner& owner = session.owner;
    if (process_gone(owner.runtime) && owner.browser && !process_gone(*owner.browser)) {
      stranded.push_back({folder / session.name, *owner.browser});
    }
  }
  return stranded;
}

}  // namespace runtime_engine::ephemeral
