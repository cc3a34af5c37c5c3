// One extension connection: the pairing handshake, then two loops on the
// connection's strand. The writing loop alone writes the socket: "paired"
// first, then whatever `execute` queues for the session. The reading loop
// dispatches inbound messages. Whichever loop ends first stops the other.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "automation-bridge/lib/bridge.hpp"
#include "automation-bridge/lib/extension_origin.hpp"
#include "automation-bridge/lib/inner.hpp"
#include "automation-bridge/lib/line_reader.hpp"
#include "automation-bridge/lib/messages.hpp"
#include "common/json_fast.hpp"
#include "common/uuid.hpp"

namespace automation_bridge {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

namespace {

struct Connection {
  explicit Connection(tcp::socket stream) : socket(std::move(stream)), reader(socket) {}
  tcp::socket socket;
  LineReader reader;
  std::string session_id;
  std::string connection_id;
  bool stopping = false;                // the writing loop has ended
  std::optional<std::string> failure;  // the error that ended the connection
};

using Parsed = std::expected<Json, std::string>;

Parsed parse_line(const std::string& line) { return common::json::parse_fast(line); }

asio::awaitable<std::expected<void, std::string>> write_line(tcp::socket& socket, const Json& message) {
  const std::string line = line_of(message);
  auto [error, written] = co_await asio::async_write(socket, asio::buffer(line), asio::as_tuple(asio::use_awaitable));
  if (error) co_return std::unexpected(error.message());
  co_return std::expected<void, std::string>{};
}

// The first line, which must arrive within `wait` and fit in `limit` bytes.
asio::awaitable<Parsed> read_hello(Connection& connection, const Settings& settings) {
  asio::steady_timer timer(co_await asio::this_coro::executor, settings.hello_wait);
  auto first = co_await (connection.reader.next(settings.hello_limit) ||
                         timer.async_wait(asio::as_tuple(asio::use_awaitable)));
  if (first.index() == 1) co_return std::unexpected(std::string("timed out waiting for hello"));
  auto& line = std::get<0>(first);
  if (!line) co_return std::unexpected(std::move(line).error());
  if (!*line) co_return std::unexpected(std::string("missing hello"));
  co_return parse_line(**line);
}

// Hands a "result" to the `execute` call waiting for its command id.
void deliver_result(Inner& inner, const Connection& connection, Json message) {
  if (!member_is(message, "kind", "result") || !member_is(message, "sessionId", connection.session_id)) return;
  auto command = message.find("commandId");
  if (command == message.end() || !command->is_string()) return;
  common::Sender<Json> slot;
  {
    std::lock_guard lock(inner.pending.mutex);
    auto found = inner.pending.map.find(command->get<std::string>());
    if (found == inner.pending.map.end()) return;
    slot = std::move(found->second);
    inner.pending.map.erase(found);
  }
  slot.try_send(std::move(message));
}

// Reads and dispatches inbound lines until the stream ends, fails, or the
// writing loop has ended; then closes the outbound queue.
asio::awaitable<void> read_loop(std::shared_ptr<Inner> inner, std::shared_ptr<Connection> connection,
                                std::function<void()> close_outbound, [[maybe_unused]] common::Sender<bool> finished) {
  while (!connection->stopping) {
    auto line = co_await connection->reader.next();
    if (connection->stopping) break;
    if (!line) {
      connection->failure = std::move(line).error();
      break;
    }
    if (!*line) break;
    auto message = parse_line(**line);
    if (!message) {
      connection->failure = std::move(message).error();
      break;
    }
    deliver_result(*inner, *connection, std::move(*message));
  }
  close_outbound();
  // `finished` goes out of scope here: the writing loop learns that reading ended.
}

// Removes the session's entries, unless a newer connection owns the session.
void release_session(Inner& inner, const Connection& connection) {
  std::lock_guard sessions(inner.sessions.mutex);
  auto found = inner.sessions.map.find(connection.session_id);
  if (found == inner.sessions.map.end() || found->second.connection_id != connection.connection_id) return;
  inner.sessions.map.erase(found);
  std::lock_guard media(inner.media.mutex);
  inner.media.map.erase(connection.session_id);
}

}  // namespace

asio::awaitable<std::expected<void, std::string>> Bridge::handle(tcp::socket socket) {
  auto strand = co_await asio::this_coro::executor;
  auto connection = std::make_shared<Connection>(std::move(socket));
  const Inner& settings_owner = *inner_;

  auto hello = co_await read_hello(*connection, settings_owner.settings);
  if (!hello) co_return std::unexpected(std::move(hello).error());
  const std::string nonce = text_member(*hello, "nonce");
  if (!member_is(*hello, "kind", "hello") || !is_extension_origin(text_member(*hello, "origin")) || nonce.empty()) {
    co_return std::unexpected(std::string("invalid pairing"));
  }
  {
    std::lock_guard lock(inner_->pairings.mutex);
    auto found = inner_->pairings.map.find(nonce);
    if (found == inner_->pairings.map.end()) co_return std::unexpected(std::string("unknown pairing nonce"));
    connection->session_id = std::move(found->second);
    inner_->pairings.map.erase(found);
  }

  connection->connection_id = common::uuid_v4().to_string();
  auto [outbound_sender, outbound] = common::make_channel<Json>(kOutboundCapacity);
  {
    std::lock_guard lock(inner_->sessions.mutex);
    // Replacing an older connection's entry drops its sender: once no call
    // holds a copy any more, that connection's queue closes and it ends.
    inner_->sessions.map.insert_or_assign(connection->session_id,
                                          SessionLink{connection->connection_id, std::move(outbound_sender)});
  }
  bool media_enabled;
  {
    std::lock_guard lock(inner_->media.mutex);
    media_enabled = inner_->media.map.contains(connection->session_id);
  }

  auto [finished_sender, finished] = common::make_channel<bool>(1);
  if (auto written = co_await write_line(connection->socket, paired_message(connection->session_id, media_enabled));
      !written) {
    connection->failure = std::move(written).error();
  } else {
    asio::co_spawn(strand, read_loop(inner_, connection, outbound.closer(), std::move(finished_sender)),
                   asio::detached);
    while (auto message = co_await outbound.receive()) {
      if (auto written = co_await write_line(connection->socket, *message); !written) {
        if (!connection->failure) connection->failure = std::move(written).error();
        break;
      }
    }
    connection->stopping = true;
    boost::system::error_code ignored;
    connection->socket.cancel(ignored);
    co_await finished.receive();
  }

  release_session(*inner_, *connection);
  boost::system::error_code ignored;
  connection->socket.shutdown(tcp::socket::shutdown_both, ignored);
  connection->socket.close(ignored);
  if (connection->failure) co_return std::unexpected(std::move(*connection->failure));
  co_return std::expected<void, std::string>{};
}

}  // namespace automation_bridge
