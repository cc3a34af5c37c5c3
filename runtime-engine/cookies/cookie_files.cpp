// The cookie snapshot's files: the store digest, the state file, private
// writes and the DevTools parameter of one stored cookie.
#include <array>
#include <cstring>

#include "common/digest.hpp"
#include "common/io/files.hpp"
#include "common/json/json_read.hpp"
#include "runtime-engine/cookies/cookies.hpp"

namespace runtime_engine::cookies {

namespace fs = std::filesystem;

namespace {

RuntimeError system_failure(const std::error_code& error) {
  return RuntimeError::cookie_sync_failed(common::files::error_text(error));
}

// The state file lives in the profile's parent folder, not inside the profile.
std::optional<fs::path> state_file(const fs::path& profile) {
  if (!profile.has_parent_path()) return std::nullopt;
  return profile.parent_path() / kStateFileName;
}

RuntimeError no_parent() { return RuntimeError::cookie_sync_failed("profile has no parent directory"); }

}  // namespace

// For each cookie database that can be read, hashes its relative path, then its length as 8
// little-endian bytes, then its content. The length prefix fixes where one file ends, so moving
// bytes from one database to the other changes the digest.
std::optional<std::string> store_digest(const fs::path& profile) {
  static constexpr std::array<std::string_view, 2> kDatabases = {"Default/Cookies", "Default/Network/Cookies"};
  common::digest::Sha256 hash;
  bool any = false;
  for (std::string_view relative : kDatabases) {
    auto bytes = common::files::read_file(profile / relative);
    if (!bytes) continue;
    any = true;
    const std::uint64_t length = bytes->size();
    char little_endian[8];
    // For example, length 258 is written as bytes 02 01 00 00 00 00 00 00.
    for (int i = 0; i < 8; ++i) little_endian[i] = static_cast<char>((length >> (8 * i)) & 0xff);
    hash.update(relative);
    hash.update(std::string_view(little_endian, sizeof little_endian));
    hash.update(*bytes);
  }
  // Returns none when neither database could be read.
  if (!any) return std::nullopt;
  return "sha256:" + hash.finish_hex();
}

Outcome write_private(const fs::path& target, std::string_view bytes) {
  // The snapshot holds every cookie in the clear: owner-only, through a fresh
  // temporary file that no planted link can redirect.
  if (auto written = common::files::replace_atomically(target, bytes, common::files::Access::owner); !written)
    return std::unexpected(system_failure(written.error()));
  return {};
}

// Records the digest of the stores as they are now. When there is no database to hash, an old
// state file is removed instead (a missing one is fine), so no stale digest remains.
Outcome write_state(const fs::path& profile) {
  auto state = state_file(profile);
  if (!state) return std::unexpected(no_parent());
  auto digest = store_digest(profile);
  if (!digest) {
    std::error_code error;
    fs::remove(*state, error);
    if (error && error != std::errc::no_such_file_or_directory) return std::unexpected(system_failure(error));
    return {};
  }
  return write_private(*state, *digest);
}

Outcome keep_local_store(const fs::path& profile) {
  // While an import mark stands, the state file is left as it is.
  if (import_under_way(profile)) return {};
  return write_state(profile);
}

// An empty owner-only file; only its presence matters, as import_under_way tests.
Outcome mark_import(const fs::path& profile) {
  if (!profile.has_parent_path()) return std::unexpected(no_parent());
  if (auto written = common::files::replace_atomically(profile.parent_path() / kImportMarkFileName, "",
                                                       common::files::Access::owner);
      !written)
    return std::unexpected(system_failure(written.error()));
  return {};
}

Outcome clear_import_mark(const fs::path& profile) {
  if (!profile.has_parent_path()) return {};  // no mark can stand there
  std::error_code error;
  // remove returning false without an error means there was no mark, so there is nothing to flush.
  if (!fs::remove(profile.parent_path() / kImportMarkFileName, error)) {
    if (error && error != std::errc::no_such_file_or_directory) return std::unexpected(system_failure(error));
    return {};
  }
  // Flushed, so that a power loss cannot bring back a mark over databases
  // that the account's browser has used since.
  if (auto synced = common::files::sync_folder(profile.parent_path()); !synced)
    return std::unexpected(system_failure(synced.error()));
  return {};
}

bool import_under_way(const fs::path& profile) {
  if (!profile.has_parent_path()) return false;
  std::error_code error;
  // symlink_status is used, so a link counts as a mark even when its target is missing. When the
  // status cannot be read, exists reports false.
  return fs::exists(fs::symlink_status(profile.parent_path() / kImportMarkFileName, error));
}

// True only when the state file holds exactly the digest of the stores now. A change to either
// database since write_state, or a missing file, gives false.
bool store_written_here(const fs::path& profile) {
  auto state = state_file(profile);
  if (!state) return false;
  auto text = common::files::read_file(*state);
  if (!text) return false;
  auto digest = store_digest(profile);
  return digest && *digest == *text;
}

// Builds a DevTools cookie parameter by copying only the listed keys that are present. It refuses
// cookies with an opaque partition key, and any cookie without a string name and domain.
std::optional<nlohmann::json> cookie_param(const nlohmann::json& cookie) {
  static constexpr std::array<const char*, 11> kCopied = {"name",         "value",      "domain",      "path",
                                                          "secure",       "httpOnly",   "sameSite",    "priority",
                                                          "sourceScheme", "sourcePort", "partitionKey"};
  if (!cookie.is_object()) return std::nullopt;
  // The comparison matches only the JSON boolean true; any other value keeps the cookie.
  if (auto opaque = cookie.find("partitionKeyOpaque"); opaque != cookie.end() && *opaque == true) return std::nullopt;
  nlohmann::json param = nlohmann::json::object();
  for (const char* key : kCopied) {
    if (auto found = cookie.find(key); found != cookie.end()) param[key] = *found;
  }
  auto name = param.find("name");
  auto domain = param.find("domain");
  if (name == param.end() || !name->is_string() || domain == param.end() || !domain->is_string()) return std::nullopt;
  auto session = cookie.find("session");
  const bool is_session = session != cookie.end() && *session == true;
  // Session cookies get no expires, so they are set again as session cookies.
  if (!is_session) {
    if (auto expires = cookie.find("expires"); expires != cookie.end()) param["expires"] = *expires;
  }
  return param;
}

// Cookies that cannot become parameters are skipped, so a valid snapshot may give an empty array.
// Only text that cannot be parsed, or a missing or non-array "cookies" member, fails the whole
// snapshot.
std::expected<nlohmann::json, std::string> snapshot_params(std::string_view bytes) {
  auto document = common::json::parse_text(bytes);
  if (!document) return std::unexpected(document.error());
  // find is called only on an object; for any other document stored is end(), and the check below
  // rejects it.
  auto stored = document->is_object() ? document->find("cookies") : document->end();
  if (!document->is_object() || stored == document->end() || !stored->is_array())
    return std::unexpected(std::string("cookie snapshot is invalid"));
  nlohmann::json params = nlohmann::json::array();
  for (const auto& cookie : *stored) {
    if (auto param = cookie_param(cookie)) params.push_back(std::move(*param));
  }
  return params;
}

}  // namespace runtime_engine::cookies
