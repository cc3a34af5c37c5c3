// Start requests for the runtime engine's tests.
#pragma once

#include <filesystem>
#include <string>

#include "browser-protocol/records.hpp"

namespace test {

// A persistent request whose folders lie under `base`, with a valid lease.
inline browser_protocol::StartAccountRequest account_request(const std::filesystem::path& base) {
  browser_protocol::StartAccountRequest request;
  request.account_id = "acct-1";
  request.platform = "instagram";
  request.environment_os = browser_protocol::EnvironmentOs::macos;
  request.fingerprint_config = nlohmann::json::object();
  request.fingerprint_digest = "sha256:digest";
  request.user_data_path = (base / "profile").string();
  request.cache_path = (base / "cache").string();
  request.download_path = (base / "downloads").string();
  request.connection = browser_protocol::DirectConnection{};
  request.lease = {"lease-1", "s1", "device-1", 7};
  return request;
}

// An ephemeral request laid out in base/"ephemeral-sessions"/`session`.
inline browser_protocol::StartAccountRequest ephemeral_request(const std::filesystem::path& base,
                                                               const std::string& session = "s1") {
  auto request = account_request(base);
  const auto folder = base / "ephemeral-sessions" / session;
  request.user_data_mode = browser_protocol::UserDataMode::ephemeral;
  request.user_data_path = (folder / "user-data").string();
  request.cache_path = (folder / "cache").string();
  request.lease.session_id = session;
  return request;
}

}  // namespace test
