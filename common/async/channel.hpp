// A bounded multi-producer, single-consumer queue for coroutines.
//
// `make_channel<T>(capacity)` gives a sender (copyable) and a receiver. A send
// waits while the queue holds `capacity` values. The receiver sees the values
// in sending order; once every sender is gone and the queue is empty, a
// receive answers none. Closing the receiver (or destroying it) drops what is
// queued, ends waiting sends with false and refuses every later send.
// All operations are safe from any thread; completions run on the waiting
// coroutine's executor.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace common {

namespace channel_detail {

namespace asio = boost::asio;

// Wraps a move-only completion handler so that it can be stored in a
// std::function and completed later on its own executor.
template <class Handler, class... Args>
std::function<void(Args...)> deferred_completion(Handler handler) {
  auto shared = std::make_shared<Handler>(std::move(handler));
  return [shared](Args... args) {
    auto ex = asio::get_associated_executor(*shared);
    asio::post(ex, [shared, ... args = std::move(args)]() mutable { std::move (*shared)(std::move(args)...); });
  };
}

template <class T>
class State {
 public:
  explicit State(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

  void add_sender() {
    std::lock_guard lock(mutex_);
    ++senders_;
  }

  void remove_sender() {
    std::function<void(std::optional<T>)> wake;
    {
      std::lock_guard lock(mutex_);
      if (--senders_ == 0 && receiver_waiting_) wake = std::exchange(receiver_waiting_, nullptr);
    }
    if (wake) wake(std::nullopt);
  }

  // Queues `value` without waiting; false when closed or full.
  bool try_send(T&& value) {
    std::function<void(std::optional<T>)> wake;
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      if (receiver_waiting_) {
        wake = std::exchange(receiver_waiting_, nullptr);
      } else if (items_.size() < capacity_) {
        items_.push_back(std::move(value));
        return true;
      } else {
        return false;
      }
    }
    wake(std::optional<T>(std::move(value)));
    return true;
  }

  asio::awaitable<bool> send(T value) {
    co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(bool)>(
        [this, &value](auto handler) {
          auto done = deferred_completion<decltype(handler), bool>(std::move(handler));
          std::function<void(std::optional<T>)> wake;
          {
            std::lock_guard lock(mutex_);
            if (closed_) {
              done(false);
              return;
            }
            if (receiver_waiting_) {
              wake = std::exchange(receiver_waiting_, nullptr);
            } else if (items_.size() < capacity_) {
              items_.push_back(std::move(value));
              done(true);
              return;
            } else {
              send_waiting_.push_back({std::move(value), std::move(done)});
              return;
            }
          }
          wake(std::optional<T>(std::move(value)));
          done(true);
        },
        asio::use_awaitable);
  }

  asio::awaitable<std::optional<T>> receive() {
    co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(std::optional<T>)>(
        [this](auto handler) {
          auto done = deferred_completion<decltype(handler), std::optional<T>>(std::move(handler));
          std::function<void(bool)> sender_done;
          std::optional<T> value;
          {
            std::lock_guard lock(mutex_);
            if (!items_.empty()) {
              value = std::move(items_.front());
              items_.pop_front();
              if (!send_waiting_.empty()) {
                items_.push_back(std::move(send_waiting_.front().value));
                sender_done = std::move(send_waiting_.front().done);
                send_waiting_.pop_front();
              }
            } else if (closed_ || senders_ == 0) {
              // nothing more will come
            } else {
              receiver_waiting_ = std::move(done);
              return;
            }
          }
          if (sender_done) sender_done(true);
          done(std::move(value));
        },
        asio::use_awaitable);
  }

  void close() {
    std::function<void(std::optional<T>)> wake;
    std::deque<SendWaiter> refused;
    std::deque<T> dropped;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      dropped.swap(items_);
      refused.swap(send_waiting_);
      wake = std::exchange(receiver_waiting_, nullptr);
    }
    for (auto& waiter : refused) waiter.done(false);
    if (wake) wake(std::nullopt);
  }

 private:
  struct SendWaiter {
    T value;
    std::function<void(bool)> done;
  };

  std::mutex mutex_;
  std::size_t capacity_;
  std::size_t senders_ = 0;
  bool closed_ = false;
  std::deque<T> items_;
  std::deque<SendWaiter> send_waiting_;
  std::function<void(std::optional<T>)> receiver_waiting_;
};

}  // namespace channel_detail

template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {
    if (state_) state_->add_sender();
  }
  Sender(const Sender& other) : Sender(other.state_) {}
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() {
    if (state_) state_->remove_sender();
  }

  // Waits for room; false when the receiver has closed.
  boost::asio::awaitable<bool> send(T value) { co_return co_await state_->send(std::move(value)); }
  // Never waits; false when the receiver has closed or the queue is full.
  bool try_send(T value) { return state_->try_send(std::move(value)); }
  explicit operator bool() const { return state_ != nullptr; }

 private:
  std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Receiver() { close(); }

  // The next value, or none once the queue is closed or drained with no
  // sender left.
  boost::asio::awaitable<std::optional<T>> receive() { co_return co_await state_->receive(); }

  // Drops what is queued and refuses further sends; a waiting receive ends
  // with none. Safe to call from any thread and more than once.
  void close() {
    if (state_) state_->close();
  }

  // A handle that can close this receiver's queue from elsewhere (a timer).
  std::function<void()> closer() const {
    return [state = state_] { state->close(); };
  }

 private:
  std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity) {
  auto state = std::make_shared<channel_detail::State<T>>(capacity);
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace common
