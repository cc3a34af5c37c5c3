// Waiting with a time limit on the runtime: the request queue, a call's
// one-shot reply and the call lock, all safe to use from any thread.
//
// Every timed wait races a one-shot channel against a timer and throws the
// channel away afterwards: a channel whose receive was cancelled is not used
// again (with Boost 1.81 such a channel can refuse later sends).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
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
using ReplyChannel = asio::experimental::concurrent_channel<void(ErrorCode, Json)>;

// Receives one value from a one-shot channel, or none when `limit` passes or
// the channel closes.
template <class Channel, class Value>
asio::awaitable<std::optional<Value>> receive_for(Channel& channel, std::chrono::milliseconds limit) {
  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  auto [order, received, value, waited] = co_await asio::experimental::make_parallel_group(
                                              channel.async_receive(asio::deferred), timer.async_wait(asio::deferred))
                                              .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  (void)order;
  (void)waited;
  if (received) co_return std::nullopt;
  co_return std::optional<Value>(std::move(value));
}

// A one-shot wake-up for one waiting coroutine; notifying before the wait
// starts is kept.
class Signal {
 public:
  explicit Signal(const asio::any_io_executor& executor) : channel_(executor, 1) {}
  void notify() { channel_.try_send(ErrorCode{}, true); }
  // True when notified within `limit`.
  asio::awaitable<bool> wait_for(Clock::duration limit) {
    auto woken =
        co_await receive_for<decltype(channel_), bool>(channel_, std::chrono::ceil<std::chrono::milliseconds>(limit));
    co_return woken.has_value();
  }

 private:
  asio::experimental::concurrent_channel<void(ErrorCode, bool)> channel_;
};

// The bounded queue of tool requests: offered to without waiting, received
// with a time limit.
class RequestQueue {
 public:
  RequestQueue(asio::any_io_executor executor, std::size_t capacity)
      : executor_(std::move(executor)), capacity_(capacity) {}

  // False when the queue is full.
  bool try_push(ToolRequest request) {
    std::shared_ptr<Signal> waiter;
    {
      std::lock_guard lock(mutex_);
      if (items_.size() >= capacity_) return false;
      items_.push_back(std::move(request));
      waiter = std::exchange(waiter_, nullptr);
    }
    if (waiter) waiter->notify();
    return true;
  }

  // Puts back at the front a request the receiver took and could not hand
  // on, so that the next receive finds it first.
  void put_back(ToolRequest request) {
    std::lock_guard lock(mutex_);
    items_.push_front(std::move(request));
  }

  // Wakes the receiver waiting now, which asks again whether it is wanted.
  void wake() {
    std::shared_ptr<Signal> waiter;
    {
      std::lock_guard lock(mutex_);
      waiter = std::exchange(waiter_, nullptr);
    }
    if (waiter) waiter->notify();
  }

  // The next request, or none when `limit` passes first or the receiver is
  // no longer `wanted`. `wanted` is asked with the queue held before each
  // take, so a receiver that is no longer wanted takes nothing; it must not
  // use the queue. One receiver at a time (the gateway's `receiver` lock sees
  // to it).
  asio::awaitable<std::optional<ToolRequest>> pop_for(std::chrono::milliseconds limit,
                                                      const std::function<bool()>& wanted) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      auto signal = std::make_shared<Signal>(executor_);
      {
        std::lock_guard lock(mutex_);
        if (!wanted()) co_return std::nullopt;
        if (auto item = pop_locked()) co_return item;
        if (Clock::now() >= deadline) co_return std::nullopt;
        waiter_ = signal;
      }
      co_await signal->wait_for(deadline - Clock::now());
      std::lock_guard lock(mutex_);
      if (waiter_ == signal) waiter_.reset();
    }
  }

 private:
  std::optional<ToolRequest> pop_locked() {
    if (items_.empty()) return std::nullopt;
    std::optional<ToolRequest> item(std::move(items_.front()));
    items_.pop_front();
    return item;
  }

  asio::any_io_executor executor_;
  std::size_t capacity_;
  std::mutex mutex_;
  std::deque<ToolRequest> items_;
  std::shared_ptr<Signal> waiter_;
};

// The newest poll of each poller that polls now (a poller is named by a key
// it holds while it polls: the page of a window). A poll that is no longer its
// poller's newest gives way to the newer one.
class NewestPolls {
 public:
  // One poll, its poller's newest from its start until a newer one starts.
  // A poll without a poller is always its own newest.
  class Poll {
   public:
    Poll(NewestPolls& polls, std::shared_ptr<const void> poller) : polls_(polls), poller_(std::move(poller)) {
      if (!poller_) return;
      std::lock_guard lock(polls_.mutex_);
      number_ = ++polls_.count_;
      polls_.newest_[poller_.get()] = number_;
    }
    Poll(const Poll&) = delete;
    Poll& operator=(const Poll&) = delete;
    ~Poll() {
      if (!poller_) return;
      std::lock_guard lock(polls_.mutex_);
      auto found = polls_.newest_.find(poller_.get());
      if (found != polls_.newest_.end() && found->second == number_) polls_.newest_.erase(found);
    }
    bool newest() const {
      if (!poller_) return true;
      std::lock_guard lock(polls_.mutex_);
      auto found = polls_.newest_.find(poller_.get());
      return found != polls_.newest_.end() && found->second == number_;
    }

   private:
    NewestPolls& polls_;
    std::shared_ptr<const void> poller_;  // held, so no other poller gets its key while this poll runs
    std::uint64_t number_ = 0;
  };

 private:
  std::mutex mutex_;
  std::uint64_t count_ = 0;
  std::map<const void*, std::uint64_t> newest_;  // a poller's key -> the number of its newest poll
};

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

// A lock without data whose waiters give up after a time limit; served in
// arrival order.
class TimedLock {
 public:
  class Guard {
   public:
    explicit Guard(TimedLock* lock) : lock_(lock) {}
    Guard(Guard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (lock_) lock_->release();
    }

   private:
    TimedLock* lock_;
  };

  explicit TimedLock(asio::any_io_executor executor) : executor_(std::move(executor)) {}

  // The lock, or none when it was not handed over within `limit`.
  asio::awaitable<std::optional<Guard>> lock_for(std::chrono::milliseconds limit) {
    auto waiter = std::make_shared<Waiter>(executor_);
    {
      std::lock_guard lock(mutex_);
      if (!held_) {
        held_ = true;
        co_return Guard(this);
      }
      waiting_.push_back(waiter);
    }
    co_await waiter->signal.wait_for(limit);
    std::lock_guard lock(mutex_);
    if (waiter->granted) co_return Guard(this);
    std::erase(waiting_, waiter);
    co_return std::nullopt;
  }

 private:
  struct Waiter {
    explicit Waiter(const asio::any_io_executor& executor) : signal(executor) {}
    Signal signal;
    bool granted = false;
  };

  void release() {
    std::shared_ptr<Waiter> next;
    {
      std::lock_guard lock(mutex_);
      if (waiting_.empty()) {
        held_ = false;
        return;
      }
      next = waiting_.front();
      waiting_.pop_front();
      next->granted = true;  // the lock passes on without being freed
    }
    next->signal.notify();
  }

  asio::any_io_executor executor_;
  std::mutex mutex_;
  bool held_ = false;
  std::deque<std::shared_ptr<Waiter>> waiting_;
};

}  // namespace desktop_mcp
