// One extension connection: the pairing handshake, then two loops on the
// runtime's loop (one thread, so the connection's tasks take turns). The writing loop writes "paired" first, then
// whatever `execute` queues for the session. The reading loop dispatches inbound messages: results go to the waiting
// `execute` calls, media requests to one media task each, recording batches to the session's recorder. Replies of the
// reading loop and the media tasks are written between the writing loop's
// lines: every line is written whole under the connection's write lock, within
// a time limit; a failed or timed-out write ends the connection.
// Whichever loop ends first stops the other; the end cancels the media tasks.
#include <chrono>
#include <set>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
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
#include "automation-bridge/media/media_reply.hpp"
#include "common/async/gate.hpp"
#include "common/async/runtime.hpp"
#include "common/json/json_fast.hpp"
#include "common/uuid.hpp"

namespace automation_bridge {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

namespace {

// A new media request is answered busy while this many are uncollected.
constexpr std::size_t kMediaTaskLimit = 32;

struct Connection {
  Connection(tcp::socket stream, std::chrono::milliseconds write_wait)
      : socket(std::move(stream)), reader(socket), write_wait(write_wait) {}
  tcp::socket socket;
  LineReader reader;
  common::AsyncMutex write_lock;         // one line at a time
  std::chrono::milliseconds write_wait;  // the most one line may take
  std::string session_id;
  std::string connection_id;
  bool hello_read = false;               // the first line is in (or its wait is over)
  bool evicted = false;                  // told to go while waiting for its hello
  bool stopping = false;                 // the writing loop has ended: nothing more is written
  std::optional<std::string> failure;    // the error that ended the connection
  std::function<void()> close_outbound;  // ends the writing loop
  // Media tasks whose answer has not been written yet, by their cancellation.
  std::set<std::shared_ptr<asio::cancellation_signal>> media_tasks;
};

using Parsed = std::expected<Json, std::string>;

Parsed parse_line(const std::string& line) { return common::json::parse_fast(line); }

// Writes the whole line, or gives up once `limit` has passed (the peer does
// not read): the stream then holds part of a line and must not be written to.
asio::awaitable<std::expected<void, std::string>> write_line(tcp::socket& socket, const std::string& line,
                                                             std::chrono::milliseconds limit) {
  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  auto outcome = co_await (asio::async_write(socket, asio::buffer(line), asio::as_tuple(asio::use_awaitable)) ||
                           timer.async_wait(asio::as_tuple(asio::use_awaitable)));
  if (outcome.index() == 1) co_return std::unexpected(std::string("timed out writing to the automation extension"));
  auto [error, written] = std::get<0>(outcome);
  if (error) co_return std::unexpected(error.message());
  co_return std::expected<void, std::string>{};
}

// Writes one line (with its "\n") unless the connection is ending; a failed
// write ends it and nothing more is written. True when the line went out.
asio::awaitable<bool> send_line(Connection& connection, const std::string& line) {
  // A free lock is taken at once; only a wait goes through the loop's queue.
  // If/else, not ?: (GCC 12 destroys such a result twice, CONTRIBUTING.md).
  common::AsyncMutex::Guard guard;
  if (auto free_now = connection.write_lock.try_lock()) {
    guard = std::move(*free_now);
  } else {
    guard = co_await connection.write_lock.lock();
  }
  if (connection.stopping) co_return false;
  auto written = co_await write_line(connection.socket, line, connection.write_wait);
  if (written) co_return true;
  if (!connection.failure) connection.failure = std::move(written).error();
  connection.stopping = true;
  if (connection.close_outbound) connection.close_outbound();
  co_return false;
}

// The first line, which must arrive within `wait` and fit in `limit` bytes,
// unless the connection is told to go meanwhile.
asio::awaitable<Parsed> read_hello(Connection& connection, const Settings& settings) {
  asio::steady_timer timer(co_await asio::this_coro::executor, settings.hello_wait);
  auto first =
      co_await (connection.reader.next(settings.hello_limit) || timer.async_wait(asio::as_tuple(asio::use_awaitable)));
  if (connection.evicted) co_return std::unexpected(std::string("too many connections waiting to pair"));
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
  common::Sender<Reply> slot;
  {
    std::lock_guard lock(inner.pending.mutex);
    auto found = inner.pending.map.find(command->get<std::string>());
    if (found == inner.pending.map.end()) return;
    slot = std::move(found->second.reply);
    inner.pending.map.erase(found);
  }
  slot.try_send(Reply(std::in_place, std::move(message)));
}

// Fails at once the commands sent through this connection that still wait:
// their results can no longer come.
void fail_waiting_commands(Inner& inner, const Connection& connection) {
  std::vector<common::Sender<Reply>> waiting;
  {
    std::lock_guard lock(inner.pending.mutex);
    std::erase_if(inner.pending.map, [&](auto& entry) {
      if (entry.second.connection_id != connection.connection_id) return false;
      waiting.push_back(std::move(entry.second.reply));
      return true;
    });
  }
  for (auto& slot : waiting) {
    slot.try_send(
        std::unexpected(std::string("automation command result unknown: the automation extension disconnected")));
  }
}

bool for_this_session(const Json& message, std::string_view kind, const Connection& connection) {
  return member_is(message, "kind", kind) && member_is(message, "sessionId", connection.session_id);
}

// Serves one media request and writes its answer, unless the connection has
// ended meanwhile. The task counts as collected once its answer is ready,
// before that answer is written.
asio::awaitable<void> media_task(std::shared_ptr<Connection> connection, std::shared_ptr<const MediaAccess> access,
                                 Json request, std::shared_ptr<asio::cancellation_signal> signal) {
  auto serving = media_reply(std::move(access), std::move(request));
  Json reply = co_await std::move(serving);
  connection->media_tasks.erase(signal);
  co_await send_line(*connection, line_of(reply));
}

// Starts a media task with the session's current access, or answers busy at
// once when too many are uncollected. False when the busy answer could not
// be written.
asio::awaitable<bool> start_media_request(Inner& inner, const std::shared_ptr<Connection>& connection, Json request) {
  std::shared_ptr<const MediaAccess> access;
  {
    std::lock_guard lock(inner.media.mutex);
    auto found = inner.media.map.find(connection->session_id);
    if (found != inner.media.map.end()) access = found->second;
  }
  if (connection->media_tasks.size() >= kMediaTaskLimit) {
    const std::string busy = line_of(media_response(request, std::unexpected(std::string(kMediaBusyText))));
    const bool sent = co_await send_line(*connection, busy);
    co_return sent;
  }
  auto signal = std::make_shared<asio::cancellation_signal>();
  connection->media_tasks.insert(signal);
  auto loop = co_await asio::this_coro::executor;
  asio::co_spawn(loop, media_task(connection, std::move(access), std::move(request), signal),
                 asio::bind_cancellation_slot(signal->slot(), asio::detached));
  co_return true;
}

// Hands a batch to the session's recorder and writes its acknowledgement; no
// recorder, no acknowledgement. The recorder stores the batch on the blocking
// pool under its own lock, which is let go before the acknowledgement is
// written: a peer that does not read holds up its own connection alone, until
// the write's time limit ends it. False when the acknowledgement could not be
// written.
asio::awaitable<bool> answer_batch(Inner& inner, Connection& connection, const Json& batch) {
  std::shared_ptr<RecorderSlot> slot;
  {
    auto table = co_await inner.recorders.mutex.lock();
    auto found = inner.recorders.map.find(connection.session_id);
    if (found == inner.recorders.map.end()) co_return true;
    slot = found->second;
  }
  std::expected<void, std::string> accepted;
  {
    auto storing = co_await slot->lock.lock();
    Recorder& recorder = slot->recorder;
    accepted = co_await inner.runtime->blocking([&recorder, &batch] { return recorder.accept(batch); });
  }
  const std::string ack =
      line_of(recording_ack_message(batch, accepted ? std::nullopt : std::optional(accepted.error())));
  const bool sent = co_await send_line(connection, ack);
  co_return sent;
}

// Reads and dispatches inbound lines until the stream ends, fails, or the
// writing loop has ended; then closes the outbound queue.
asio::awaitable<void> read_loop(std::shared_ptr<Inner> inner, std::shared_ptr<Connection> connection,
                                [[maybe_unused]] common::Sender<bool> finished) {
  while (!connection->stopping) {
    auto line = co_await connection->reader.next(inner->settings.line_limit);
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
    bool going_on = true;
    if (for_this_session(*message, "mediaRequest", *connection)) {
      auto starting = start_media_request(*inner, connection, std::move(*message));
      going_on = co_await std::move(starting);
    } else if (for_this_session(*message, "recordingBatch", *connection)) {
      going_on = co_await answer_batch(*inner, *connection, *message);
    } else {
      deliver_result(*inner, *connection, std::move(*message));
    }
    if (!going_on) break;
  }
  connection->close_outbound();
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

// A connection's place among those waiting to pair, given up when it pairs
// or ends. Told to go, the connection stops waiting for its hello.
class UnpairedTicket {
 public:
  UnpairedTicket(UnpairedConnections& table, const std::shared_ptr<Connection>& connection, asio::any_io_executor loop)
      : table_(table) {
    auto evict = [weak = std::weak_ptr<Connection>(connection), loop] {
      asio::post(loop, [weak] {
        auto evicted = weak.lock();
        if (!evicted || evicted->hello_read) return;
        evicted->evicted = true;
        boost::system::error_code ignored;
        evicted->socket.cancel(ignored);
      });
    };
    ticket_ = table_.admit(std::move(evict));
  }
  ~UnpairedTicket() { table_.leave(ticket_); }
  UnpairedTicket(const UnpairedTicket&) = delete;
  UnpairedTicket& operator=(const UnpairedTicket&) = delete;

 private:
  UnpairedConnections& table_;
  std::uint64_t ticket_;
};

}  // namespace

asio::awaitable<std::expected<void, ConnectionError>> Bridge::handle(tcp::socket socket) {
  auto loop = co_await asio::this_coro::executor;
  auto connection = std::make_shared<Connection>(std::move(socket), inner_->settings.write_wait);
  const Inner& settings_owner = *inner_;

  std::optional<UnpairedTicket> waiting;
  waiting.emplace(*inner_->unpaired, connection, loop);
  auto hello = co_await read_hello(*connection, settings_owner.settings);
  connection->hello_read = true;
  waiting.reset();
  if (!hello) co_return std::unexpected(ConnectionError{std::move(hello).error(), true});
  const std::string nonce = text_member(*hello, "nonce");
  if (!member_is(*hello, "kind", "hello") || !is_extension_origin(text_member(*hello, "origin")) || nonce.empty()) {
    co_return std::unexpected(ConnectionError{"invalid pairing", true});
  }
  {
    std::lock_guard lock(inner_->pairings.mutex);
    auto found = inner_->pairings.map.find(nonce);
    if (found == inner_->pairings.map.end()) co_return std::unexpected(ConnectionError{"unknown pairing nonce", true});
    connection->session_id = std::move(found->second);
    inner_->pairings.map.erase(found);
  }

  connection->connection_id = common::uuid_v4().to_string();
  auto [outbound_sender, outbound] = common::make_channel<std::string>(kOutboundCapacity);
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
  connection->close_outbound = outbound.closer();
  const std::string paired = line_of(paired_message(connection->session_id, media_enabled));
  if (co_await send_line(*connection, paired)) {
    asio::co_spawn(loop, read_loop(inner_, connection, std::move(finished_sender)), asio::detached);
    while (auto message = co_await outbound.receive()) {
      if (!co_await send_line(*connection, *message)) break;
    }
    connection->stopping = true;  // nothing is written any more; a write under way is cancelled
    boost::system::error_code ignored;
    connection->socket.cancel(ignored);
    co_await finished.receive();
  }

  connection->close_outbound();  // nothing more is queued for this connection
  release_session(*inner_, *connection);
  fail_waiting_commands(*inner_, *connection);
  connection->stopping = true;
  // Their answers are never sent; each ends within a moment.
  for (const auto& signal : connection->media_tasks) signal->emit(asio::cancellation_type::terminal);
  connection->media_tasks.clear();
  boost::system::error_code ignored;
  connection->socket.shutdown(tcp::socket::shutdown_both, ignored);
  connection->socket.close(ignored);
  if (connection->failure) co_return std::unexpected(ConnectionError{std::move(*connection->failure)});
  co_return std::expected<void, ConnectionError>{};
}

}  // namespace automation_bridge
