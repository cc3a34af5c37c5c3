// The records with which the front end asks for a browser: the account start
// request, the connection and the lease, read from JSON with the exact detail
// texts the front end shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/json/json_read.hpp"

namespace browser_protocol {

using common::json::Json;
using common::json::Read;

enum class UserDataMode { persistent, ephemeral };
enum class EnvironmentOs { macos, windows };

// "macos" or "windows"; also the text an `EnvironmentOs` is written as.
std::string_view to_string(EnvironmentOs os);
std::string_view to_string(UserDataMode mode);

struct DirectConnection {
  friend bool operator==(const DirectConnection&, const DirectConnection&) = default;
};

struct ProxyConnection {
  std::string profile_id;
  std::uint64_t revision = 0;
  std::string proxy_type;  // "http", "https" or "socks5"; checked when a gateway starts
  std::string host;
  std::uint16_t port = 0;
  std::optional<std::string> username;
  std::optional<std::string> password;
  friend bool operator==(const ProxyConnection&, const ProxyConnection&) = default;
};

// How a browser reaches the network: directly or through an upstream proxy.
using ConnectionConfig = std::variant<DirectConnection, ProxyConnection>;

struct LeaseBinding {
  std::string lease_id;
  std::string session_id;
  std::string device_id;
  std::uint64_t fencing_token = 0;
  friend bool operator==(const LeaseBinding&, const LeaseBinding&) = default;
};

struct StartAccountRequest {
  std::optional<std::string> fingerprint_seed;
  UserDataMode user_data_mode = UserDataMode::persistent;
  std::string account_id;
  std::string platform;
  EnvironmentOs environment_os = EnvironmentOs::macos;
  Json fingerprint_config;
  std::string fingerprint_digest;
  std::string user_data_path;
  std::string cache_path;
  std::string download_path;
  ConnectionConfig connection;
  LeaseBinding lease;
  std::optional<std::string> automation_bootstrap_url;
  std::optional<std::string> authorization_url;
  std::optional<std::string> startup_url;
  std::vector<std::string> extension_paths;
  bool headless = false;
};

// Readers: an object in the object form, an array in the array form; the first
// fault ends the reading with its detail text.
Read<UserDataMode> read_user_data_mode(const Json& value);
Read<EnvironmentOs> read_environment_os(const Json& value);
Read<ConnectionConfig> read_connection(const Json& value);
Read<LeaseBinding> read_lease(const Json& value);
Read<StartAccountRequest> read_start_request(const Json& value);

}  // namespace browser_protocol
