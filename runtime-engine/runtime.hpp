// The runtime registry: the one in-memory record of every browser this
// program runs (account browsers and ephemeral sessions), the launcher, and the
// start claims that keep two starts of one account (or one session) apart.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "browser-protocol/records.hpp"
#include "common/child_process.hpp"
#include "common/json_write.hpp"
#include "common/rw_lock.hpp"
#include "runtime-engine/browser.hpp"

namespace runtime_engine {

class ProxyGateway;      // the local proxy gateway of a proxied browser
struct EphemeralEntry;   // one running ephemeral session

enum class RuntimeStatus { starting, running, exited, stopped };
std::string_view to_string(RuntimeStatus status);

// The public record of one account browser.
struct RuntimeSnapshot {
  std::string account_id;
  RuntimeStatus status = RuntimeStatus::running;
  std::string lease_id;
  std::string session_id;
  std::uint64_t fencing_token = 0;
  friend bool operator==(const RuntimeSnapshot&, const RuntimeSnapshot&) = default;
};

// {"accountId","status","leaseId","sessionId","fencingToken"} in this order.
common::json::OrderedJson to_json(const RuntimeSnapshot& snapshot);
common::json::OrderedJson to_json(const std::vector<RuntimeSnapshot>& snapshots);

// One account browser.
struct RuntimeEntry {
  ChildProcess child;
  RuntimeSnapshot snapshot;
  browser_protocol::LeaseBinding lease;
  std::shared_ptr<ProxyGateway> gateway;  // none for a direct connection; dropping it stops it
  std::optional<std::uint32_t> window;
  std::chrono::steady_clock::time_point lease_deadline;
  std::shared_ptr<const browser_protocol::StartAccountRequest> request;
  std::uint32_t pid = 0;
  bool exporting = false;
};

// A set of ids under a mutex that is poisoned for good when a holder fails
// (throws) while holding it.
class ClaimSet {
 public:
  // Inserts `id`; true only when it was not there. False when poisoned.
  bool claim(const std::string& id);
  // Whether `id` is claimed; true when poisoned.
  bool contains(const std::string& id);
  // Removes `id` unless poisoned.
  void release(const std::string& id);
  bool poisoned();

  // Runs `work` on the set under the mutex; an exception escaping `work`
  // poisons the set. Returns false without running `work` when poisoned.
  template <class F>
  bool with_set(F&& work) {
    std::lock_guard lock(mutex_);
    if (poisoned_) return false;
    try {
      work(ids_);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
    return true;
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  std::unordered_set<std::string> ids_;
};

// Releases a start claim when dropped, on every path out of a start.
class StartingGuard {
 public:
  StartingGuard(std::string id, std::shared_ptr<ClaimSet> set) : id_(std::move(id)), set_(std::move(set)) {}
  StartingGuard(StartingGuard&&) noexcept = default;
  StartingGuard& operator=(StartingGuard&& other) noexcept {
    if (this != &other) {
      release();
      id_ = std::move(other.id_);
      set_ = std::move(other.set_);
    }
    return *this;
  }
  ~StartingGuard() { release(); }

 private:
  void release() {
    if (set_) set_->release(id_);
    set_.reset();
  }
  std::string id_;
  std::shared_ptr<ClaimSet> set_;
};

using AccountTable = common::RwLock<std::unordered_map<std::string, RuntimeEntry>>;
using EphemeralTable = common::RwLock<std::unordered_map<std::string, std::shared_ptr<EphemeralEntry>>>;

class RuntimeRegistry {
 public:
  static RuntimeRegistry with_browser(std::optional<std::filesystem::path> browser_path);

  BrowserLauncher& launcher() { return *launcher_; }
  const std::shared_ptr<AccountTable>& account_entries() const { return account_entries_; }
  const std::shared_ptr<EphemeralTable>& ephemeral_entries() const { return ephemeral_entries_; }
  const std::shared_ptr<ClaimSet>& starting() const { return starting_; }
  const std::shared_ptr<ClaimSet>& ephemeral_starting() const { return ephemeral_starting_; }

  // Claims the start of an account; the caller builds a StartingGuard on true.
  bool claim_start(const std::string& account_id) { return starting_->claim(account_id); }
  // Whether a start of the account is under way (true once poisoned).
  bool is_starting(const std::string& account_id) { return starting_->contains(account_id); }

 private:
  explicit RuntimeRegistry(std::optional<std::filesystem::path> browser_path);

  std::shared_ptr<BrowserLauncher> launcher_;
  std::shared_ptr<AccountTable> account_entries_;
  std::shared_ptr<EphemeralTable> ephemeral_entries_;
  std::shared_ptr<ClaimSet> starting_;
  std::shared_ptr<ClaimSet> ephemeral_starting_;
};

// Milliseconds since the Unix epoch of `now` (zero before the epoch) plus
// `after`, rounded down. An overflow ends the program ("overflow when adding
// durations").
std::uint64_t epoch_ms_after(std::chrono::nanoseconds after,
                             std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace runtime_engine
