// What a browser launched for automation needs: the session copy of the
// automation extension with the pairing nonce built into its service worker,
// and the native-messaging host manifest in the profile.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "runtime-engine/browser/launcher.hpp"
#include "runtime-engine/error/error.hpp"

namespace runtime_engine::browser {

inline constexpr std::string_view kNativeHostName = "com.ostrelin.automation";

// "chrome-extension://<id>/bootstrap.html#" (67 bytes).
std::string bootstrap_prefix();
// The nonce at the end of a bootstrap address, or "invalid automation
// bootstrap URL".
std::expected<std::string, RuntimeError> bootstrap_nonce(std::string_view bootstrap_url);

// The extension's source folder: $OSTRELIN_AUTOMATION_EXTENSION_PATH, else the
// configured folder, else the development folder; it must hold "manifest.json".
std::expected<std::filesystem::path, RuntimeError> extension_source_folder(const std::optional<AutomationPaths>& paths);

// Writes `cache_path`/"automation-extension" (mode 0700: it holds the nonce)
// and answers its canonical path.
std::expected<std::filesystem::path, RuntimeError> prepare_session_extension(const std::filesystem::path& source,
                                                                             std::string_view cache_path,
                                                                             std::string_view nonce);
// The session copy's manifest: `source` with "background"/"service_worker"
// and "version" set for this nonce at `epoch_seconds`.
std::expected<nlohmann::json, RuntimeError> session_manifest(nlohmann::json source, std::string_view nonce,
                                                             std::uint64_t epoch_seconds);
// "service-worker-<sha256 of the nonce>.js".
std::string service_worker_name(std::string_view nonce);

// Writes `user_data_path`/"NativeMessagingHosts"/"com.ostrelin.automation.json".
std::expected<void, RuntimeError> prepare_automation_native_host(std::string_view user_data_path,
                                                                 const std::optional<AutomationPaths>& paths);

// The whole preparation for a request with a bootstrap address: the check,
// the Google Chrome refusal, the session copy and the host manifest. Answers
// the session copy's path, which is loaded first.
std::expected<std::filesystem::path, RuntimeError> prepare_automation(
    const browser_protocol::StartAccountRequest& request, std::string_view browser_path,
    const std::optional<AutomationPaths>& paths);

}  // namespace runtime_engine::browser
