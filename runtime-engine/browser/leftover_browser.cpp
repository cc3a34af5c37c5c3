#include "runtime-engine/browser/leftover_browser.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include "runtime-engine/browser/process_table.hpp"

namespace runtime_engine {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kLookInterval{20};

// The host and process a lock's target names: "host-1234".
struct LockHolder {
  std::string host;
  long pid = 0;
};

std::optional<LockHolder> lock_holder(const std::filesystem::path& lock) {
  std::error_code error;
  const std::string target = std::filesystem::read_symlink(lock, error).string();
  const auto dash = target.rfind('-');
  if (error || dash == std::string::npos || dash == 0) return std::nullopt;
  LockHolder holder{target.substr(0, dash)};
  const char* digits = target.data() + dash + 1;
  const char* end = target.data() + target.size();
  auto [stopped, failure] = std::from_chars(digits, end, holder.pid);
  if (failure != std::errc() || stopped != end || holder.pid <= 0) return std::nullopt;
  return holder;
}

std::string host_name() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0) return {};
  return name.data();
}

// Waits up to `limit` for the process (started at `started`) to be gone; a
// zombie, or another process under its id, counts as gone.
Task<bool> ended_within(long pid, const std::string& started, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    auto stat = process_stat(pid);
    if (!stat || stat->state == 'Z' || stat->started != started) co_return true;
    if (Clock::now() >= deadline) co_return false;
    co_await sleep_for(kLookInterval);
  }
}

}  // namespace

std::optional<std::uint32_t> leftover_browser(std::string_view profile) {
  auto holder = lock_holder(std::filesystem::path(profile) / kProfileLockName);
  if (!holder || holder->host != host_name()) return std::nullopt;
  auto stat = process_stat(holder->pid);
  if (!stat || stat->state == 'Z' || stat->parent == ::getpid()) return std::nullopt;
  if (process_owner(holder->pid) != ::geteuid()) return std::nullopt;
  const std::string profile_argument = "--user-data-dir=" + std::string(profile);
  const auto arguments = process_arguments(holder->pid);
  if (std::ranges::find(arguments, profile_argument) == arguments.end()) return std::nullopt;
  return static_cast<std::uint32_t>(holder->pid);
}

Task<LeftoverEnd> end_leftover_browser(std::uint32_t pid, std::chrono::milliseconds orderly,
                                       std::chrono::milliseconds grace, std::chrono::milliseconds helpers_end) {
  const auto id = static_cast<pid_t>(pid);
  auto stat = process_stat(id);
  if (!stat) co_return LeftoverEnd::quit;
  const std::string started = stat->started;
  const bool leads_group = stat->group == id;
  orderly = std::min(orderly, grace);

  LeftoverEnd end = LeftoverEnd::survived;
  if (::kill(id, SIGINT) != 0 || co_await ended_within(id, started, orderly)) {
    end = LeftoverEnd::quit;
  } else if (::kill(id, SIGTERM) != 0 || co_await ended_within(id, started, grace - orderly)) {
    end = LeftoverEnd::terminated;
  } else if (::kill(id, SIGKILL) != 0 || co_await ended_within(id, started, helpers_end)) {
    end = LeftoverEnd::killed;
  }
  if (leads_group) (void)co_await end_process_group(pid, helpers_end);
  co_return end;
}

std::string_view leftover_end_text(LeftoverEnd end) {
  switch (end) {
    case LeftoverEnd::quit: return "ended in order";
    case LeftoverEnd::terminated: return "terminated";
    case LeftoverEnd::killed: return "killed";
    case LeftoverEnd::survived: break;
  }
  return "still running after a kill";
}

}  // namespace runtime_engine
