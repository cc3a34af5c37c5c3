// Session folders of disposable ("ephemeral") browser profiles: the layout
// check, the owner file naming the program and the browser that use the
// folder, removal at the end, and reaping of folders that a crashed run left
// behind.
//
// Layout: base/"ephemeral-sessions"/sessionId/{"user-data","cache",
// ".ostrelin-ephemeral.json"}. Every operation answers success or a message.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "browser-protocol/records.hpp"

namespace runtime_engine::ephemeral {

using Outcome = std::expected<void, std::string>;

inline constexpr std::string_view kOwnerFileName = ".ostrelin-ephemeral.json";

// The owner record: the program that prepared the folder and the browser.
struct Owner {
  std::uint32_t runtime = 0;
  std::optional<std::uint32_t> browser;
};

// The session folder of an ephemeral request, after checking that the
// request's profile and cache paths lie in an isolated session folder named by
// its lease's session id. Does not look at the user-data mode.
std::expected<std::filesystem::path, std::string> root(const browser_protocol::StartAccountRequest& request);

// Creates the session folder and its owner file (ephemeral mode only), after
// reaping stale sessions beside it.
Outcome prepare(const browser_protocol::StartAccountRequest& request);
// Records the browser's process id in the owner file (ephemeral mode only).
Outcome launched(const browser_protocol::StartAccountRequest& request, std::uint32_t browser_pid);
// Removes the session folder with everything in it (ephemeral mode only); a
// folder already gone is fine.
Outcome cleanup(const browser_protocol::StartAccountRequest& request);
// Removes the folders directly inside `folder` whose owner file names only
// processes that are gone. Never follows symbolic links.
Outcome reap(const std::filesystem::path& folder);
// A session folder whose program is gone while the browser its owner file
// names may still run: the folder `reap` leaves because of that browser.
struct StrandedSession {
  std::filesystem::path folder;
  std::uint32_t browser = 0;
};
// The stranded sessions directly inside `folder`, in listing order; none
// when it cannot be listed (`reap` reports that). Never follows links.
std::vector<StrandedSession> stranded_sessions(const std::filesystem::path& folder);
// Writes the owner file with this process as the runtime.
Outcome write_owner(const std::filesystem::path& session_folder, std::optional<std::uint32_t> browser);

// Reads an owner file's text: an object with "runtime" (required) and
// "browser" (null or absent for none), or the array [runtime, browser].
std::optional<Owner> parse_owner(std::string_view text);

}  // namespace runtime_engine::ephemeral
