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

// The headless sessions (cookie_session.cpp).
// Puts the snapshot's cookies into the profile's cookie store, unless there is
// no snapshot or the store is the one this machine last wrote.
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
// not known: the session's disk cache is a fresh private temporary folder,
// removed afterwards.
boost::asio::awaitable<Outcome> export_stored_cookies(const BrowserLauncher& launcher,
                                                      const std::filesystem::path& profile);

// The files (cookie_files.cpp).
// Records the current store digest (removes the state file when there is none).
Outcome write_state(const std::filesystem::path& profile);
// The same as `write_state`: the local databases count as current.
inline Outcome keep_local_store(const std::filesystem::path& profile) { return write_state(profile); }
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
