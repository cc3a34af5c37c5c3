// Registering the gateway in Claude Code through its own command line:
// "claude mcp add-json ..." (the entry, with the token, on standard input) and
// "claude mcp remove ...", run directly (no shell) with null standard streams
// otherwise and a time limit, killed when the limit is reached or the wait is
// abandoned.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

namespace desktop_mcp::install {

// Time limits of the claude runs; tests shorten them.
struct ClaudeLimits {
  std::chrono::milliseconds remove_before_add{10'000};
  std::chrono::milliseconds add{15'000};
  std::chrono::milliseconds remove{15'000};
};

// The environment variables the search reads; none when unset.
struct SearchEnvironment {
  std::optional<std::string> path;
  std::optional<std::string> home;

  static SearchEnvironment current();
};

// The claude program: the first "claude" that is a regular file (symbolic
// links followed; execute permission not looked at) in the folders of PATH,
// then HOME's ".local/bin" and ".claude/local", "/opt/homebrew/bin" and
// "/usr/local/bin". Only absolute folders are searched, so an empty or
// relative entry never runs a program from the working folder. Fails with
// "无法确定用户配置目录" when HOME is unset (before looking at anything) and
// "未找到 Claude Code，请先安装 Claude Code 后重试（不是 Claude Desktop）"
// when no folder has it.
std::expected<std::filesystem::path, std::string> claude_executable(const SearchEnvironment& environment);
std::expected<std::filesystem::path, std::string> claude_executable();

// Registers the gateway at `url` with the bearer `token` for the user: first
// removes an earlier registration (every outcome ignored), then adds it. The
// failure texts say whether claude could not run, ran out of time or failed.
boost::asio::awaitable<std::expected<void, std::string>> claude_at(const std::filesystem::path& program,
                                                                   const std::string& token, const std::string& url,
                                                                   const ClaudeLimits& limits = {});

// Removes the registration; the outcome is not reported.
boost::asio::awaitable<void> remove_claude_at(const std::filesystem::path& program, const ClaudeLimits& limits = {});

}  // namespace desktop_mcp::install
