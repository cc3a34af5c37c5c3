// Waiting with a time limit on the runtime: the request queue, a call's
// one-shot reply and the call lock, all safe to use from any thread.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include "desktop-mcp/lib/server.hpp"

namespace desktop_mcp {

using ErrorCode = boost::system::error_code;
using RequestQueue = asio::experimental::concurrent_channel<void(ErrorCode, ToolRequest)>;
using ReplyChannel = asio::experimental::concurrent_channel<void(ErrorCode, Json)>;

// Receives one value, or none when `limit` passes or the channel closes.
template <class Channel, class Value>
asio::awaitable<std::optional<Value>> receive_for(Channel& channel, std::chrono::milliseconds limit) {
  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  auto [order, received, value, waited] =
      co_await asio::experimental::make_parallel_group(channel.async_receive(asio::deferred),
                                                       timer.async_wait(asio::deferred))
          .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  (void)order;
  (void)waited;
  if (received) co_return std::nullopt;
  co_return std::optional<Value>(std::move(value));
}

// The sending side of a call's reply: sends at most once; dropping it unsent
// closes the channel, which releases the waiting call at once.
class ReplySender {
 public:
  explicit ReplySender(std::shared_ptr<ReplyChannel> channel) : channel_(std::move(channel)) {}
  ReplySender(ReplySender&&) noexcept = default;
  ReplySender& operator=(ReplySender&&) noexcept = default;
  ~ReplySender() {
    if (channel_) channel_->close();
  }
  void send(Json value) {
    if (!channel_) return;
    channel_->try_send(ErrorCode{}, std::move(value));
    channel_.reset();
  }

 private:
  std::shared_ptr<ReplyChannel> channel_;
};

// A lock without data whose waiters give up after a time limit.
class TimedLock {
 public:
  class Guard {
   public:
    explicit Guard(TimedLock* lock) : lock_(lock) {}
    Guard(Guard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (lock_) lock_->slot_.try_receive([](ErrorCode) {});
    }

   private:
    TimedLock* lock_;
  };

  explicit TimedLock(const asio::any_io_executor& executor) : slot_(executor, 1) {}

  // The lock, or none when it was not free within `limit`.
  asio::awaitable<std::optional<Guard>> lock_for(std::chrono::milliseconds limit) {
    if (slot_.try_send(ErrorCode{})) co_return Guard(this);
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    auto [order, sent, waited] =
        co_await asio::experimental::make_parallel_group(slot_.async_send(ErrorCode{}, asio::deferred),
                                                         timer.async_wait(asio::deferred))
            .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    (void)order;
    (void)waited;
    if (sent) co_return std::nullopt;
    co_return Guard(this);
  }

 private:
  // Holds one token while the lock is taken.
  asio::experimental::concurrent_channel<void(ErrorCode)> slot_;
};

}  // namespace desktop_mcp
