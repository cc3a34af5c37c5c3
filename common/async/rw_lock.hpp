// An asynchronous reader-writer lock that owns the data it guards: the data is
// reached only through a guard taken with `read()` (shared) or `write()`
// (exclusive). Waiters are served in arrival order (see `RwGate`).
#pragma once

#include <utility>

#include "common/async/gate.hpp"

namespace common {

template <class T>
class RwLock {
 public:
  template <class Data>
  class Guard {
   public:
    Data& operator*() const { return *data_; }
    Data* operator->() const { return data_; }

   private:
    friend class RwLock;
    Guard(RwGate::Guard gate, Data* data) : gate_(std::move(gate)), data_(data) {}
    RwGate::Guard gate_;
    Data* data_;
  };

  template <class... Args>
  explicit RwLock(Args&&... args) : data_(std::forward<Args>(args)...) {}
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  asio::awaitable<Guard<const T>> read() { co_return Guard<const T>(co_await gate_.read(), &data_); }
  asio::awaitable<Guard<T>> write() { co_return Guard<T>(co_await gate_.write(), &data_); }

 private:
  RwGate gate_;
  T data_;
};

}  // namespace common
