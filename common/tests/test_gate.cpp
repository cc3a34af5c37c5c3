/*
 * Tests the coroutine locks and the Runtime: RwGate's shared readers and exclusive writers, its
 * rule that a queued writer holds back newer readers, AsyncMutex keeping 200 tasks inside one at a
 * time, and blocking work returning its value. Completions are signalled through std::promise so
 * the test thread can wait on work running on the runtime's threads. Log guards its entries with a
 * mutex because those threads append to it concurrently.
 */
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <vector>

#include "common/async/gate.hpp"
#include "common/async/runtime.hpp"

namespace {

namespace asio = boost::asio;

// Records the order in which holders got the gate.
struct Log {
  std::mutex mutex;
  std::vector<std::string> entries;
  void add(std::string entry) {
    std::lock_guard lock(mutex);
    entries.push_back(std::move(entry));
  }
};

TEST(RwGate, WaitingWriterHoldsBackLaterReaders) {
  common::Runtime runtime(2, 1);
  common::RwGate gate;
  Log log;

  // A first reader holds the gate until released.
  auto first = gate.try_read();
  ASSERT_TRUE(first);

  std::promise<void> writer_done, late_reader_done;
  runtime.spawn([&]() -> asio::awaitable<void> {
    auto guard = co_await gate.write();
    log.add("writer");
    guard.release();
    writer_done.set_value();
  });
  // Wait until the writer is queued: then a new reader may not enter.
  while (gate.try_read().has_value()) std::this_thread::yield();

  runtime.spawn([&]() -> asio::awaitable<void> {
    auto guard = co_await gate.read();
    log.add("late reader");
    late_reader_done.set_value();
  });

  // The first reader still holds the gate, so an immediate write attempt fails as well.
  EXPECT_FALSE(gate.try_write());
  first->release();
  writer_done.get_future().wait();
  late_reader_done.get_future().wait();
  // The writer queued before the late reader, so it must get the gate first, even though readers
  // could otherwise share.
  EXPECT_EQ(log.entries, (std::vector<std::string>{"writer", "late reader"}));
}

TEST(RwGate, ReadersShareAndWritersExclude) {
  common::RwGate gate;
  auto a = gate.try_read();
  auto b = gate.try_read();
  EXPECT_TRUE(a && b);
  EXPECT_FALSE(gate.try_write());
  a->release();
  b->release();
  auto w = gate.try_write();
  ASSERT_TRUE(w);
  // A live write guard shuts out both further readers and further writers.
  EXPECT_FALSE(gate.try_read());
  EXPECT_FALSE(gate.try_write());
}

TEST(AsyncMutex, SerialisesManyTasks) {
  common::Runtime runtime(4, 1);
  common::AsyncMutex mutex;
  int inside = 0, max_inside = 0, done = 0;
  std::promise<void> all_done;
  constexpr int kTasks = 200;
  std::mutex counters;
  for (int i = 0; i < kTasks; ++i) {
    runtime.spawn([&]() -> asio::awaitable<void> {
      auto guard = co_await mutex.lock();
      {
        std::lock_guard lock(counters);
        max_inside = std::max(max_inside, ++inside);
      }
      // Posting to the executor suspends the task while it holds the lock, which lets other tasks
      // run. If the mutex let a second task in, inside would reach 2.
      co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
      std::lock_guard lock(counters);
      --inside;
      if (++done == kTasks) all_done.set_value();
    });
  }
  all_done.get_future().wait();
  EXPECT_EQ(max_inside, 1);
}

TEST(Runtime, BlockingWorkReturnsItsValue) {
  common::Runtime runtime(1, 1);
  std::promise<int> result;
  runtime.spawn([&]() -> asio::awaitable<void> {
    int v = co_await runtime.blocking([] { return 42; });
    result.set_value(v);
  });
  EXPECT_EQ(result.get_future().get(), 42);
}

}  // namespace
