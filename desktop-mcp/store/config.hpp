// The signed-in identity and the connection store "mcp-connections.json":
// the loopback port and the agent connections (client name -> token and the
// identity it was made for). The store is read strictly and written indented
// ("port" then "links", two spaces, no final newline), always owner-only.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "common/json/json_read.hpp"

namespace desktop_mcp {

struct Identity {
  std::string user_id;          // "userId"
  std::string organization_id;  // "organizationId"
  friend bool operator==(const Identity&, const Identity&) = default;
};

struct Link {
  std::string token;
  Identity identity;
};

struct Config {
  std::uint16_t port = 0;             // 0 lets the system choose
  std::map<std::string, Link> links;  // by client name
};

// Reads an identity from a command argument: {"userId", "organizationId"}
// (other members ignored) or the two strings as an array.
common::json::Read<Identity> read_identity(const nlohmann::json& value);

// {"userId", "organizationId"} in that order.
nlohmann::ordered_json identity_json(const Identity& identity);

// Parses the store's text: one JSON value with optional surrounding white
// space, no byte order mark, known members required and not repeated, port a
// JSON integer 0-65535, unknown members ignored, records also positional.
common::json::Read<Config> parse_config(std::string_view text);

// The store's text as written.
std::string write_config(const Config& config);

// Replaces `path` with `bytes` atomically with mode 0600, creating the parent
// folders first; on failure the old file is unchanged and nothing is left.
std::expected<void, std::string> save_private(const std::filesystem::path& path, std::string_view bytes);

}  // namespace desktop_mcp
