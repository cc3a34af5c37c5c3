/*
 * Finds a browser left running on a profile and ends it. leftover_browser reads the target of the
 * profile's lock link and keeps it only when its host part is this host. It then passes the
 * process id to leftover_browser_process, which checks in the process table that the process is
 * live, owned by this effective user, not a child of this process, and run with the profile's
 * switch. end_leftover_browser records the process's start time, then escalates through SIGINT,
 * SIGTERM and SIGKILL, and ends the browser's process group when it leads one of its own.
 * leftover_line turns the outcome into a report line.
 */
#include "runtime-engine/browser/leftover_browser.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include <fmt/format.h>

#include "runtime-engine/browser/launcher.hpp"
#include "runtime-engine/browser/process_table.hpp"

namespace runtime_engine {

namespace {

using Clock = std::chrono::steady_clock;
// How often ended_within reads the process table again while it waits for a process to go.
constexpr std::chrono::milliseconds kLookInterval{20};

// The host and process a lock's target names: "host-1234".
struct LockHolder {
  std::string host;
  long pid = 0;
};

// Splits at the last dash, so a host name that itself holds dashes stays whole: "my-host-1234"
// gives host "my-host" and pid 1234. Returns none when the link cannot be read, when there is no
// dash or it is the first character, or when the tail is not a positive number. Because a dash at
// position 0 is refused, a returned host is never empty.
std::optional<LockHolder> lock_holder(const std::filesystem::path& lock) {
  std::error_code error;
  const std::string target = std::filesystem::read_symlink(lock, error).string();
  const auto dash = target.rfind('-');
  if (error || dash == std::string::npos || dash == 0) return std::nullopt;
  LockHolder holder{target.substr(0, dash)};
  const char* digits = target.data() + dash + 1;
  const char* end = target.data() + target.size();
  // from_chars must use up every remaining character: "host-12x" stops at 'x' and is refused, and
  // so is an empty tail after the dash.
  auto [stopped, failure] = std::from_chars(digits, end, holder.pid);
  if (failure != std::errc() || stopped != end || holder.pid <= 0) return std::nullopt;
  return holder;
}

// The last byte of the zero-filled buffer is never handed to gethostname, so the name stays
// terminated even when it is truncated. A failure returns an empty name, which no holder's host
// can equal.
std::string host_name() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0) return {};
  return name.data();
}

// Waits up to `limit` for the process (started at `started`) to be gone; a
// zombie, or another process under its id, counts as gone.
Task<bool> ended_within(long pid, const std::string& started, std::chrono::milliseconds limit) {
  // The caller passes the start time it recorded earlier. A later process that gets the same id
  // has a different start time, so it is not mistaken for the one being waited on.
  const auto deadline = Clock::now() + limit;
  for (;;) {
    auto stat = process_stat(pid);
    // The process counts as ended when its entry is gone, when it is a zombie waiting for its
    // parent, or when its start time differs.
    if (!stat || stat->state == 'Z' || stat->started != started) co_return true;
    // The state is checked before the deadline, so even a zero limit looks once.
    if (Clock::now() >= deadline) co_return false;
    co_await sleep_for(kLookInterval);
  }
}

// Whether `pid` descends from `ancestor`, by the parents the process table
// names now.
bool descends_from(long pid, long ancestor) {
  // Bounded: a parent that changes meanwhile cannot make the walk endless.
  for (int depth = 0; depth < 256 && pid > 1; ++depth) {
    auto stat = process_stat(pid);
    if (!stat) return false;
    if (stat->parent == ancestor) return true;
    // Climbs one parent at a time. The walk stops at pid 1, so a process reparented to init is not
    // counted as a descendant.
    pid = stat->parent;
  }
  return false;
}

// Whether `id` leads a process group that holds only it and the processes it
// started, as a browser the launcher started does.
bool leads_own_group(pid_t id, const ProcessStat& stat) {
  // A process leads a group only when the group id equals its own id.
  if (stat.group != id) return false;
  for (long pid : process_ids()) {
    if (pid == id) continue;
    auto member = process_stat(pid);
    // A member whose parent chain does not reach `id`, or whose entry vanishes during the walk,
    // marks the group as shared, so ending the whole group would hit others. Members whose stat is
    // already gone are skipped.
    if (member && member->group == id && !descends_from(pid, id)) return false;
  }
  return true;
}

}  // namespace

// Children of this process belong to the current run and are refused. A process whose owner cannot
// be read gives none, which never equals the effective user id.
std::optional<LeftoverBrowser> leftover_browser_process(long pid, std::string_view profile) {
  auto stat = process_stat(pid);
  if (!stat || stat->state == 'Z' || stat->parent == ::getpid()) return std::nullopt;
  if (process_owner(pid) != ::geteuid()) return std::nullopt;
  const auto arguments = process_arguments(pid);
  const std::string profile_argument = "--user-data-dir=" + std::string(profile);
  // The switch must match one argument exactly: "--user-data-dir=/a" does not match a browser run
  // on "/a/b".
  if (std::ranges::find(arguments, profile_argument) == arguments.end()) return std::nullopt;
  const std::string fingerprint_argument =
      "--fingerprint-profile=" + (std::filesystem::path(profile) / browser::kFingerprintFileName).string();
  const bool from_earlier_run = std::ranges::find(arguments, fingerprint_argument) != arguments.end();
  LeftoverBrowser browser{static_cast<std::uint32_t>(pid), from_earlier_run, std::nullopt};
  constexpr std::string_view kCacheSwitch = "--disk-cache-dir=";
  // Takes the first --disk-cache-dir= argument; its value is everything after the switch and may
  // be empty.
  const auto cache = std::ranges::find_if(arguments, [&](const std::string& a) { return a.starts_with(kCacheSwitch); });
  if (cache != arguments.end()) browser.cache_path = cache->substr(kCacheSwitch.size());
  return browser;
}

std::optional<LeftoverBrowser> leftover_browser(std::string_view profile) {
  // The host must be this machine's, because a process id from another host names nothing in this
  // process table.
  auto holder = lock_holder(std::filesystem::path(profile) / kProfileLockName);
  if (!holder || holder->host != host_name()) return std::nullopt;
  return leftover_browser_process(holder->pid, profile);
}

Task<LeftoverEnd> end_leftover_browser(std::uint32_t pid, std::chrono::milliseconds orderly,
                                       std::chrono::milliseconds grace, std::chrono::milliseconds helpers_end) {
  const auto id = static_cast<pid_t>(pid);
  auto stat = process_stat(id);
  // A process that is already gone counts as having quit.
  if (!stat) co_return LeftoverEnd::quit;
  // Start time and group leadership are captured before any signal is sent, while the browser
  // still runs. After it ends, its helpers may be orphaned and its id reused.
  const std::string started = stat->started;
  const bool leads_group = leads_own_group(id, *stat);
  // Clamped so that grace - orderly below never goes negative: orderly 5000 ms with grace 3000 ms
  // gives 3000 ms, then 0 ms.
  orderly = std::min(orderly, grace);

  LeftoverEnd end = LeftoverEnd::survived;
  // A kill that fails is taken as the end at that step, so a failed SIGINT gives quit. Each signal
  // is sent only after the previous wait ran out.
  if (::kill(id, SIGINT) != 0 || co_await ended_within(id, started, orderly)) {
    end = LeftoverEnd::quit;
  } else if (::kill(id, SIGTERM) != 0 || co_await ended_within(id, started, grace - orderly)) {
    end = LeftoverEnd::terminated;
  } else if (::kill(id, SIGKILL) != 0 || co_await ended_within(id, started, helpers_end)) {
    end = LeftoverEnd::killed;
  }
  // leads_group required the browser's id to be the group id, so it names the group here. The
  // group is ended whatever the browser's own outcome.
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
  // Reached for survived, and for any value outside the named cases.
  return "still running after a kill";
}

std::string leftover_line(const LeftoverBrowser& browser, std::string_view place, LeftoverEnd end) {
  if (browser.from_earlier_run) {
    return fmt::format("browser {} left running on {} by an earlier run: {}\n", browser.pid, place,
                       leftover_end_text(end));
  }
  return fmt::format("browser {} started outside this program was running on {}: {}\n", browser.pid, place,
                     leftover_end_text(end));
}

}  // namespace runtime_engine
