/*
 * Finds the claude program and drives it as a child process: claude_at runs "mcp remove" then "mcp
 * add-json" with the entry on standard input, and remove_claude_at runs remove alone. Each run
 * goes through run_limited, which maps how the child ended to a RunEnd, and claude_at turns that
 * into success or one of the failure texts.
 */
#include "desktop-mcp/install/claude.hpp"

#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/io/paths.hpp"
#include "common/process/child_process.hpp"

namespace desktop_mcp::install {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNoHome = "无法确定用户配置目录";
constexpr std::string_view kNotFound = "未找到 Claude Code，请先安装 Claude Code 后重试（不是 Claude Desktop）";
constexpr std::string_view kCannotRun = "无法运行 Claude Code，请检查安装";
constexpr std::string_view kTimedOut = "Claude Code 配置超时，请重试";
constexpr std::string_view kAddFailed = "Claude Code 未能保存 MCP 配置，请检查安装版本和用户配置权限后重试";

// Splits PATH at each colon and keeps empty pieces, so "a::b" gives "a", "" and "b", and an empty
// PATH gives one empty folder; the fixed folders follow, and claude_executable skips the ones that
// are not absolute. home is dereferenced unchecked, so this must be called only once home is known
// to be set.
std::vector<fs::path> candidate_folders(const SearchEnvironment& environment) {
  std::vector<fs::path> folders;
  if (environment.path) {
    std::string_view rest = *environment.path;
    for (;;) {
      auto colon = rest.find(':');
      folders.emplace_back(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  const fs::path home(*environment.home);
  folders.push_back(home / ".local" / "bin");
  folders.push_back(home / ".claude" / "local");
  folders.emplace_back("/opt/homebrew/bin");
  folders.emplace_back("/usr/local/bin");
  return folders;
}

// How a run ended: the child could not be spawned, waiting for it failed, the limit passed, or it
// exited with a code other than zero or with zero.
enum class RunEnd { not_started, wait_failed, timed_out, failed, succeeded };

// Runs `program` with `args`, null standard streams (or `input` as standard
// input), for at most `limit`.
boost::asio::awaitable<RunEnd> run_limited(const fs::path& program, const std::vector<std::string>& args,
                                           std::chrono::milliseconds limit,
                                           std::optional<std::string> input = std::nullopt) {
  common::process::ProcessCommand command(program);
  for (const auto& arg : args) command.arg(arg);
  if (input) command.input(std::move(*input));
  auto child = command.spawn();  // killed with its handle if this wait is abandoned
  if (!child) co_return RunEnd::not_started;
  auto waited = co_await child->wait_for(limit);
  if (!waited) co_return RunEnd::wait_failed;
  // The wait returned without an exit because the limit passed, so the child is killed and waited
  // for before timed_out is reported.
  if (!*waited) {
    (void)child->kill();
    (void)co_await child->wait();
    co_return RunEnd::timed_out;
  }
  co_return (*waited)->code() == 0 ? RunEnd::succeeded : RunEnd::failed;
}

// Shared by both remove runs, so claude_at and remove_claude_at drop the same user-scope entry
// named ostrelin.
const std::vector<std::string>& remove_arguments() {
  static const std::vector<std::string> arguments{"mcp", "remove", "ostrelin", "--scope", "user"};
  return arguments;
}

// The registration as Claude Code stores it: what "mcp add --transport http
// --header" with the same address and header would store.
std::string server_entry(const std::string& token, const std::string& url) {
  // ordered_json keeps the keys in insertion order in the dumped text: token "t" and url "U" give
  // {"type":"http","url":"U","headers":{"Authorization":"Bearer t"}}.
  nlohmann::ordered_json entry;
  entry["type"] = "http";
  entry["url"] = url;
  entry["headers"]["Authorization"] = "Bearer " + token;
  return entry.dump();
}

}  // namespace

SearchEnvironment SearchEnvironment::current() {
  return SearchEnvironment{common::paths::environment_variable("PATH"), common::paths::environment_variable("HOME")};
}

std::expected<fs::path, std::string> claude_executable(const SearchEnvironment& environment) {
  if (!environment.home) return std::unexpected(std::string(kNoHome));
  for (const auto& folder : candidate_folders(environment)) {
    // The error_code form of is_regular_file makes a folder that cannot be examined count as a
    // miss instead of throwing.
    if (!folder.is_absolute()) continue;
    auto candidate = folder / "claude";
    std::error_code error;
    if (fs::is_regular_file(candidate, error)) return candidate;
  }
  return std::unexpected(std::string(kNotFound));
}

std::expected<fs::path, std::string> claude_executable() { return claude_executable(SearchEnvironment::current()); }

boost::asio::awaitable<std::expected<void, std::string>> claude_at(const fs::path& program, const std::string& token,
                                                                   const std::string& url, const ClaudeLimits& limits) {
  (void)co_await run_limited(program, remove_arguments(), limits.remove_before_add);
  // The token goes through standard input: an argument vector can be read
  // by every local user while the program runs.
  static const std::vector<std::string> add{"mcp", "add-json", "--scope", "user", "ostrelin", "-"};
  // Only a run that finished is told apart; not_started and wait_failed both fall through to the
  // cannot-run text.
  switch (co_await run_limited(program, add, limits.add, server_entry(token, url))) {
    case RunEnd::succeeded: co_return std::expected<void, std::string>();
    case RunEnd::failed: co_return std::unexpected(std::string(kAddFailed));
    case RunEnd::timed_out: co_return std::unexpected(std::string(kTimedOut));
    case RunEnd::not_started:
    case RunEnd::wait_failed: break;
  }
  co_return std::unexpected(std::string(kCannotRun));
}

boost::asio::awaitable<void> remove_claude_at(const fs::path& program, const ClaudeLimits& limits) {
  (void)co_await run_limited(program, remove_arguments(), limits.remove);
}

}  // namespace desktop_mcp::install
