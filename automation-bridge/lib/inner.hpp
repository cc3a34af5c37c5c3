// The tables behind every `Bridge` handle. Each table has its own lock, held
// only for one table operation (lock order: `sessions` before `media`;
// `recorders` before a recorder's own lock, which arming waits for while it
// holds the table).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <nlohmann/json.hpp>

#include "automation-bridge/lib/bridge.hpp"
#include "automation-bridge/lib/unpaired.hpp"
#include "automation-bridge/media/media_access.hpp"
#include "automation-bridge/recording/recorder.hpp"
#include "common/async/channel.hpp"
#include "common/async/gate.hpp"

namespace common {
class Runtime;
}

namespace automation_bridge {

// The connection currently paired with a session: its id and the sending side
// of its outbound queue of lines (each with its "\n").
struct SessionLink {
  std::string connection_id;
  common::Sender<std::string> outbound;
};

// What a waiting `execute` is handed: the extension's "result", or why none
// will come.
using Reply = std::expected<Json, std::string>;

// A command waiting for its result: the connection it was sent through and
// its reply slot.
struct PendingCommand {
  std::string connection_id;
  common::Sender<Reply> reply;
};

// Outbound queue capacity of one connection.
inline constexpr std::size_t kOutboundCapacity = 16;

template <class Map>
struct Locked {
  std::mutex mutex;
  Map map;
};

// A table whose holder may wait (write a file, write a socket) while holding it.
template <class Map>
struct AsyncLocked {
  common::AsyncMutex mutex;
  Map map;
};

// One session's recorder behind its own lock, held while a batch is stored:
// a recording file never has two writers, while recordings of other sessions
// are stored meanwhile. Never held across a socket write.
struct RecorderSlot {
  explicit RecorderSlot(Recorder recorder) : recorder(std::move(recorder)) {}
  common::AsyncMutex lock;
  Recorder recorder;
};

struct Inner {
  Locked<std::map<std::string, std::shared_ptr<const MediaAccess>>> media;
  std::filesystem::path discovery_path;
  Locked<std::map<std::string, std::string>> pairings;    // nonce -> session id
  Locked<std::map<std::string, SessionLink>> sessions;    // session id -> paired connection
  Locked<std::map<std::string, PendingCommand>> pending;  // command id -> waiting command
  // Session id -> its recorder; the table's lock is held to find or replace
  // an entry, never while a batch is stored.
  AsyncLocked<std::map<std::string, std::shared_ptr<RecorderSlot>>> recorders;
  std::uint16_t port = 0;
  Settings settings;
  std::unique_ptr<UnpairedConnections> unpaired;
  // The runtime's loop, where the listener and every connection run, and the
  // runtime whose blocking pool stores recording batches.
  boost::asio::any_io_executor loop;
  common::Runtime* runtime = nullptr;
};

}  // namespace automation_bridge
