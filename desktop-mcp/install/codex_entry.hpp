// The "ostrelin" entry of Codex's config.toml, edited in the file's own text:
// only the entry's tables and keys are replaced or removed; every other byte
// (comments, other servers, key order, formatting) stays as it was.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace desktop_mcp::install {

// What the entry holds: `url`, `tool_timeout_sec` = 200 and
// `http_headers.Authorization`.
struct CodexEntry {
  std::string url;
  std::string authorization;  // "Bearer " and the token
};

enum class CodexEditError {
  invalid_toml,       // the text is not a TOML document
  servers_not_table,  // `mcp_servers` is neither a standard nor an inline table
};

// The document with `mcp_servers.ostrelin` replaced whole by `entry` (a
// missing `mcp_servers` is added as a table with its own header), or with the
// entry removed when `entry` is none. None when there is nothing to write (a
// removal that finds no entry). The result is checked by parsing it again: it
// must mean the old document with only that change.
std::expected<std::optional<std::string>, CodexEditError> edit_codex_entry(std::string_view text,
                                                                           const std::optional<CodexEntry>& entry);

}  // namespace desktop_mcp::install
