// The cookie export that precedes a commit: when the account's browser on
// this device was started on a persistent profile with the presented lease
// and has ended, its cookies are written into the profile as the cookie
// snapshot before the profile is packed.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "browser-protocol/records.hpp"
#include "runtime-engine/error.hpp"
#include "runtime-engine/registry/registry.hpp"

namespace runtime_engine::user_data {

// Checks the account's entry (present, same lease, browser ended, no start or
// export under way), marks it as exporting while the cookie session runs on
// the profile it was started with, and clears the mark afterwards. An
// ephemeral entry has nothing to export.
boost::asio::awaitable<std::expected<void, RuntimeError>> export_session_cookies(RuntimeRegistry& registry,
                                                                                 std::string account_id,
                                                                                 browser_protocol::LeaseBinding lease);

// Defined in commit_cookie_files.cpp, with `keep_local_cookie_store`.
// The headless cookie session on a profile, writing "ostrelin-cookies.json".
boost::asio::awaitable<std::expected<void, RuntimeError>> export_profile_cookies(
    BrowserLauncher& launcher, std::shared_ptr<const browser_protocol::StartAccountRequest> request);

// Records the profile's current cookie databases as the ones this device
// wrote last, so the next start does not import an older snapshot over them.
std::expected<void, RuntimeError> keep_local_cookie_store(const std::filesystem::path& profile);

}  // namespace runtime_engine::user_data
