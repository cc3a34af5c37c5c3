// The agent gateway: a loopback HTTP server whose agents' tool calls are
// queued, one at a time, for the front end to execute and answer.
//
// `Server` is a cheap handle; every copy shares one state. It is made once by
// `start` and lives until the process ends (there is no stop).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "desktop-mcp/install/claude.hpp"
#include "desktop-mcp/store/config.hpp"

namespace common {
class Runtime;
}

namespace desktop_mcp {

namespace asio = boost::asio;
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// The gateway's time limits; tests shorten them.
struct Timings {
  std::chrono::milliseconds call_lock_wait{5'000};  // a second call gives up after this
  std::chrono::milliseconds reply_wait{180'000};    // how long a call waits for the front end
  std::chrono::milliseconds poll_wait{2'000};       // one "mcp_next_request" wait
  std::chrono::seconds heartbeat_lifetime{30};      // a heartbeat is fresh for less than this
  install::ClaudeLimits claude;                     // runs of the claude program
};

// One queued tool call as the front end receives it.
struct ToolRequest {
  std::string request_id;  // random version-4 UUID, hyphenated lower case
  std::string tool;
  Json arguments;
  Identity identity;
  std::uint64_t deadline_at = 0;  // Unix milliseconds

  // {"requestId", "tool", "arguments", "identity", "deadlineAt"} in this order.
  OrderedJson to_json() const;
};

// {"errorCode", "message", "state": "failed"}: the gateway's own failures.
Json execution_failure(std::string_view code, std::string_view message);

struct Inner;

class Server {
 public:
  // Reads the store at `path` (missing: port 0, no links), binds 127.0.0.1 at
  // its port, rewrites the store with the bound port and starts serving. On
  // failure the store is left as it was. Defined by the gateway's composition
  // root (desktop-mcp/agent_gateway.cpp), above the listener and the REST routes.
  static asio::awaitable<std::expected<Server, std::string>> start(common::Runtime& runtime, std::filesystem::path path,
                                                                   Timings timings = {});

  // The signed-in identity if its heartbeat is fresh, else the message
  // "请打开 Ostrelin 并登录后重试".
  std::expected<Identity, std::string> identity() const;
  // Whether `token` belongs to a stored connection of the fresh identity. An
  // empty token never does; tokens are compared in constant time.
  bool authorized(std::string_view token) const;
  // Whether the queued request may still be worked on and answered.
  bool request_active(std::string_view request_id) const;
  // Stores the signed-in identity (none: nobody). A change of identity first
  // ends every call that waits for the front end.
  void heartbeat(std::optional<Identity> identity) const;

  // One tool call: waits for the call lock, queues the request and waits for
  // the front end's answer. Always answers an execution result.
  asio::awaitable<Json> call(std::string token, std::string tool, Json arguments) const;
  // The next queued request that is still active, or none after one poll wait.
  // `poller` names who polls (the page of a window; none for a poller without
  // a name): a newer poll of the same poller supersedes an older one, which
  // answers none at once and takes nothing, so that one page never has two
  // polls taking its requests. `present` tells whether the poller can still
  // take a request (a page its window no longer shows cannot). A request a
  // poll took and can no longer hand on goes back to the front of the queue
  // for the next poll, and the poll answers none.
  asio::awaitable<std::optional<ToolRequest>> next_request(
      std::shared_ptr<const void> poller = nullptr, std::function<bool()> present = [] { return true; }) const;
  // Hands the front end's answer to the waiting call if it is still active.
  void complete(std::string_view request_id, Json result) const;
  // {"clients": [{"active", "name"}...], "ready"}.
  Json status() const;

  // Connects the agent client "claude", "codex", "other" or "api" for the
  // signed-in identity: keeps its token when the same identity connected it
  // before, else makes a new one; installs it into Claude Code or Codex;
  // stores it. Returns the client's connection data or the failure text.
  asio::awaitable<std::expected<Json, std::string>> connect(std::string client) const;
  // Removes the client's connection, ends the calls of tokens no longer
  // linked and uninstalls it from Claude Code or Codex (failures there are
  // ignored). Works while nobody is signed in.
  asio::awaitable<std::expected<void, std::string>> revoke(std::string client) const;

  // The bound port.
  std::uint16_t port() const;

 private:
  explicit Server(std::shared_ptr<Inner> inner) : inner_(std::move(inner)) {}
  std::shared_ptr<Inner> inner_;
};

}  // namespace desktop_mcp
