// The call road: an agent's tool call queued for the front end and answered.
#include "common/uuid.hpp"
#include "desktop-mcp/lib/server_state.hpp"

namespace desktop_mcp {

namespace {

Json busy() { return execution_failure("desktop_busy", "另一个操作正在执行，请稍后重试"); }
Json queue_full() { return execution_failure("desktop_busy", "桌面端暂时无法接收操作"); }
Json revoked() { return not_run_failure(Identity{}); }
Json unknown_result() {
  return execution_failure("unknown_result", "操作结果未知，请检查账号状态；不要自动重复点击或提交");
}

// Unix milliseconds `ahead` from now (0 for a clock before the epoch).
std::uint64_t unix_millis_after(std::chrono::milliseconds ahead) {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) since_epoch = {};
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch + ahead).count());
}

}  // namespace

asio::awaitable<Json> Server::call(std::string token, std::string tool, Json arguments) const {
  const auto keep = inner_;  // the state outlives this call whatever happens to the handle
  Inner& inner = *keep;
  auto lock = co_await inner.call_lock.lock_for(inner.timings.call_lock_wait);
  if (!lock) co_return busy();
  if (!authorized(token)) co_return revoked();
  auto current = identity();
  if (!current) co_return execution_failure("desktop_unavailable", current.error());

  ToolRequest request{common::uuid_v4().to_string(), std::move(tool), std::move(arguments), *current,
                      unix_millis_after(inner.timings.reply_wait)};
  const std::string request_id = request.request_id;
  auto reply = std::make_shared<ReplyChannel>(co_await asio::this_coro::executor, 1);
  {
    std::lock_guard pending_lock(inner.pending_mutex);
    inner.pending.emplace(
        request_id, Pending{std::move(token), *current, Clock::now() + inner.timings.reply_wait, ReplySender(reply)});
  }
  if (!inner.requests.try_push(std::move(request))) {
    inner.take_pending(request_id);
    co_return queue_full();
  }
  auto answer = co_await receive_for<ReplyChannel, Json>(*reply, inner.timings.reply_wait);
  inner.take_pending(request_id);
  if (!answer) co_return unknown_result();
  co_return std::move(*answer);
}

asio::awaitable<std::optional<ToolRequest>> Server::next_request(std::shared_ptr<const void> poller,
                                                                 std::function<bool()> present) const {
  const auto keep = inner_;
  Inner& inner = *keep;
  const NewestPolls::Poll poll(inner.polls, std::move(poller));
  inner.requests.wake();  // an older poll of the same poller waiting now gives way
  const std::function<bool()> wanted = [&] { return present() && poll.newest(); };
  auto receiving = co_await inner.receiver.lock();
  for (;;) {
    auto request = co_await inner.requests.pop_for(inner.timings.poll_wait, wanted);
    if (!request) co_return std::nullopt;
    if (!request_active(request->request_id)) {
      // A call still waiting for it ends at once: its tool never ran.
      std::vector<Pending> dropped;
      if (auto entry = inner.take_pending(request->request_id)) dropped.push_back(std::move(*entry));
      release_calls(dropped, not_run_failure(identity()));
      continue;
    }
    if (!wanted()) {
      inner.requests.put_back(std::move(*request));  // the next poll takes it
      co_return std::nullopt;
    }
    // Marked under the lock that a heartbeat or a revoke empties the entries with.
    if (inner.deliver(request->request_id)) co_return request;
  }
}

}  // namespace desktop_mcp
