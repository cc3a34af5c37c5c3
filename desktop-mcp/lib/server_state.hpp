// The state every `Server` handle shares (private to the gateway's sources).
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <shared_mutex>

#include <boost/asio/experimental/concurrent_channel.hpp>

#include "common/async/gate.hpp"
#include "desktop-mcp/lib/server.hpp"
#include "desktop-mcp/lib/waiting.hpp"

namespace desktop_mcp {

// A call waiting for the front end's answer.
struct Pending {
  std::string token;
  Identity identity;
  Clock::time_point deadline;
  ReplySender reply;
};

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
};

}  // namespace desktop_mcp
