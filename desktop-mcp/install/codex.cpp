#include "desktop-mcp/install/codex.hpp"

#include "common/io/files.hpp"
#include "common/io/paths.hpp"
#include "common/utf8.hpp"
#include "desktop-mcp/install/codex_entry.hpp"
#include "desktop-mcp/store/config.hpp"

namespace desktop_mcp::install {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNoHome = "无法确定用户配置目录";
constexpr std::string_view kUnreadable = "无法读取 Codex 配置";
constexpr std::string_view kInvalid = "Codex config.toml 格式无效，请先修复配置";
constexpr std::string_view kServersInvalid = "Codex mcp_servers 配置格式无效";
constexpr std::string_view kUnsaved = "无法保存 Codex 配置";

// The file's text; none when it does not exist.
std::expected<std::optional<std::string>, std::string> read_config(const fs::path& path) {
  auto text = common::files::read_file(path);
  if (!text) {
    if (text.error() == std::errc::no_such_file_or_directory) return std::nullopt;
    return std::unexpected(std::string(kUnreadable));
  }
  if (!common::text::is_valid_utf8(*text)) return std::unexpected(std::string(kUnreadable));
  return std::move(*text);
}

// The file a link at `path` ends in (through every link of a chain), so that
// a configuration kept in a dotfiles folder is edited there and the link
// stays; `path` itself when it is no link. A relative target counts from the
// folder the link really lies in: its folder may be reached through a link
// itself (~/.codex pointing into a dotfiles folder), and a ".." of the target
// then climbs out of that folder, not out of ~/.codex. A chain that does not
// end is left to the write, which then fails.
fs::path link_target(fs::path path) {
  constexpr int kMaxLinks = 40;
  for (int i = 0; i < kMaxLinks; ++i) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
    const fs::path target = fs::read_symlink(path, error);
    if (error) return path;
    if (target.is_absolute()) {
      path = target;
      continue;
    }
    const fs::path folder = fs::canonical(path.has_parent_path() ? path.parent_path() : fs::path("."), error);
    if (error) return path;
    path = folder / target;
  }
  return path;
}

// Edits the file's text and stores the result when there is one.
std::expected<void, std::string> edit(const fs::path& path, std::string_view text,
                                      const std::optional<CodexEntry>& entry) {
  auto edited = edit_codex_entry(text, entry);
  if (!edited) {
    return std::unexpected(std::string(edited.error() == CodexEditError::invalid_toml ? kInvalid : kServersInvalid));
  }
  if (!*edited) return {};
  if (!save_private(link_target(path), **edited)) return std::unexpected(std::string(kUnsaved));
  return {};
}

}  // namespace

CodexEnvironment CodexEnvironment::current() {
  return CodexEnvironment{common::paths::environment_variable("CODEX_HOME"),
                          common::paths::environment_variable("HOME")};
}

std::expected<fs::path, std::string> codex_path(const CodexEnvironment& environment) {
  if (environment.codex_home) return fs::path(*environment.codex_home) / "config.toml";
  if (environment.home) return fs::path(*environment.home) / ".codex" / "config.toml";
  return std::unexpected(std::string(kNoHome));
}

std::expected<fs::path, std::string> codex_path() { return codex_path(CodexEnvironment::current()); }

std::expected<void, std::string> codex(const std::string& url, const std::string& token,
                                       const CodexEnvironment& environment) {
  auto path = codex_path(environment);
  if (!path) return std::unexpected(std::move(path.error()));
  auto text = read_config(*path);
  if (!text) return std::unexpected(std::move(text.error()));
  return edit(*path, text->value_or(""), CodexEntry{url, "Bearer " + token});
}

std::expected<void, std::string> remove_codex(const CodexEnvironment& environment) {
  auto path = codex_path(environment);
  if (!path) return std::unexpected(std::move(path.error()));
  auto text = read_config(*path);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text) return {};
  return edit(*path, **text, std::nullopt);
}

}  // namespace desktop_mcp::install
