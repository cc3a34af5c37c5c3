// The state every `Server` handle shares (private to the gateway's sources).
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include <boost/asio/experimental/concurrent_channel.hpp>

#include "common/async/gate.hpp"
#include "desktop-mcp/lib/server.hpp"
#include "desktop-mcp/lib/waiting.hpp"

namespace desktop_mcp {

// A call waiting for the front end's answer. `delivered` is set once a poll
// has handed its request to the front end: until then the tool has not run.
struct Pending {
  std::string token;
  Identity identity;
  Clock::time_point deadline;
  ReplySender reply;
  bool delivered = false;
};

// The answer of a call whose request never reached the front end and now
// never will, as the call itself would have been refused: for the signed-in
// identity `current` (its failure when no identity is fresh).
Json not_run_failure(const std::expected<Identity, std::string>& current);

// Lets go calls whose entries were removed: one whose request never reached
// the front end is answered `not_run` (it is known not to have run), the
// others see their reply channel closed (their outcome is unknown). Called
// outside `pending_mutex`.
void release_calls(std::vector<Pending>& released, const Json& not_run);

struct Inner {
  Inner(asio::any_io_executor executor, std::filesystem::path path, Config config, Timings timings)
      : path(std::move(path)),
        config(std::move(config)),
        requests(executor, kQueueCapacity),
        call_lock(executor),
        timings(timings) {}

  static constexpr std::size_t kQueueCapacity = 16;

  std::filesystem::path path;
  mutable std::shared_mutex config_mutex;
  Config config;
  mutable std::shared_mutex heartbeat_mutex;
  std::optional<std::pair<Identity, Clock::time_point>> heartbeat;
  mutable std::mutex pending_mutex;  // held briefly, never across a wait
  std::map<std::string, Pending, std::less<>> pending;
  RequestQueue requests;
  common::AsyncMutex receiver;      // one "mcp_next_request" at a time
  NewestPolls polls;                // the newest "mcp_next_request" of each page
  TimedLock call_lock;              // one agent call at a time
  common::AsyncMutex connect_lock;  // connects and revokes one at a time; taken before every other lock
  Timings timings;

  // Removes one entry; the caller lets it go after dropping the lock.
  std::optional<Pending> take_pending(std::string_view request_id);
  // Marks a request as handed to the front end; false when its entry is gone.
  bool deliver(std::string_view request_id);
};

}  // namespace desktop_mcp
