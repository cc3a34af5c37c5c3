// The cookie snapshot of a persistent profile: "ostrelin-cookies.json" inside
// the profile folder holds the browser's cookies as JSON; the cookie state
// file ".user-data-cookie-state" beside the folder holds the digest of the
// cookie databases this machine last wrote. Both directions drive a short
// headless browser over a private DevTools channel (no port).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "browser-protocol/records.hpp"
#include "runtime-engine/browser/launcher.hpp"
#include "runtime-engine/error/error.hpp"

namespace runtime_engine::cookies {

using Outcome = std::expected<void, RuntimeError>;

inline constexpr std::string_view kSnapshotFileName = "ostrelin-cookies.json";
inline constexpr std::string_view kStateFileName = ".user-data-cookie-state";
// Beside the profile folder while an import rebuilds the cookie databases:
// databases found with it are what a cut-off import left, not cookies of
// their own.
inline constexpr std::string_view kImportMarkFileName = ".user-data-cookie-import";

// The headless sessions (cookie_session.cpp).
// Puts the snapshot's cookies into the profile's cookie store, unless there is
// no snapshot or the store is the one this machine last wrote. The import mark
// is written to disk before the databases are removed and cleared once the
// import has ended, whatever its outcome (also a mark an earlier, cut-off
// import left): the account's browser then starts on the databases as they are.
boost::asio::awaitable<Outcome> import(const BrowserLauncher& launcher,
                                       const browser_protocol::StartAccountRequest& request);
// Writes the profile's cookies into the snapshot and records the store digest.
boost::asio::awaitable<Outcome> export_cookies(const BrowserLauncher& launcher,
                                               const browser_protocol::StartAccountRequest& request);
// The same export for a profile that a browser of an earlier run left, once
// that browser has ended: the session runs on the profile as that run
// prepared it, with the cache folder that browser used.
boost::asio::awaitable<Outcome> export_leftover_cookies(const BrowserLauncher& launcher,
                                                        const std::filesystem::path& profile,
                                                        std::optional<std::string> cache_path);
// The same export for a profile no browser uses any more, whose cookie
// databases a browser of an earlier run left. That browser's cache folder is
// not known: the session's disk cache is a fresh folder in the user's own
// temporary folder (`SessionCacheFolder`), removed afterwards.
boost::asio::awaitable<Outcome> export_stored_cookies(const BrowserLauncher& launcher,
                                                      const std::filesystem::path& profile);

// The files (cookie_files.cpp).
// Records the current store digest (removes the state file when there is none).
Outcome write_state(const std::filesystem::path& profile);
// The same as `write_state`: the local databases count as current. While the
// import mark stands they are what a cut-off import left, and nothing is
// written: the next start imports the snapshot again.
Outcome keep_local_store(const std::filesystem::path& profile);
// Writes the import mark, flushed to disk with its folder.
Outcome mark_import(const std::filesystem::path& profile);
// Removes the import mark (a missing one is fine) and flushes its folder.
// A profile without a parent folder has none.
Outcome clear_import_mark(const std::filesystem::path& profile);
// Whether the import mark stands: an import of the snapshot is under way or
// was cut off (the program killed, the machine down).
bool import_under_way(const std::filesystem::path& profile);
// Whether the state file holds exactly the current store digest.
bool store_written_here(const std::filesystem::path& profile);
// "sha256:" and the digest over "Default/Cookies" and "Default/Network/Cookies"
// (those that can be read); none when neither can.
std::optional<std::string> store_digest(const std::filesystem::path& profile);
// Replaces `target` atomically with an owner-only (0600) file.
Outcome write_private(const std::filesystem::path& target, std::string_view bytes);
// The DevTools parameter for one stored cookie, none when it is skipped.
std::optional<nlohmann::json> cookie_param(const nlohmann::json& cookie);
// The DevTools parameters for the cookies of a snapshot file's bytes (an
// object whose "cookies" is an array); the JSON reader's text or "cookie
// snapshot is invalid" otherwise.
std::expected<nlohmann::json, std::string> snapshot_params(std::string_view bytes);

}  // namespace runtime_engine::cookies
