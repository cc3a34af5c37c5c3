// The gateway's entry in Codex's configuration file "config.toml" (blocking
// file work): written and removed through the format-keeping editor, stored
// atomically and owner-only, since the entry holds the bearer token.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace desktop_mcp::install {

// The environment variables that locate the file; none when unset.
struct CodexEnvironment {
  std::optional<std::string> codex_home;
  std::optional<std::string> home;

  static CodexEnvironment current();
};

// CODEX_HOME/config.toml when CODEX_HOME is set (even empty), else
// HOME/.codex/config.toml, else "无法确定用户配置目录".
std::expected<std::filesystem::path, std::string> codex_path(const CodexEnvironment& environment);
std::expected<std::filesystem::path, std::string> codex_path();

// Writes the entry "ostrelin" (`url`, `tool_timeout_sec` 200 and the
// authorization header with `token`) into `mcp_servers`, replacing an earlier
// one whole; a missing file or folder is created.
std::expected<void, std::string> codex(const std::string& url, const std::string& token,
                                       const CodexEnvironment& environment = CodexEnvironment::current());

// Removes the entry; a missing file or entry needs no writing.
std::expected<void, std::string> remove_codex(const CodexEnvironment& environment = CodexEnvironment::current());

}  // namespace desktop_mcp::install
