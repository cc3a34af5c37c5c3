// The shared asynchronous runtime: an io_context run by worker threads, a
// single-threaded loop for connections that answer round trips, and a pool for
// blocking work (files, child processes, libcurl transfers).
#pragma once

#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace common {

namespace asio = boost::asio;

class Runtime {
 public:
  // `workers` threads run asynchronous tasks; `blocking_threads` serve
  // `blocking`. Zero workers means one per core (at least two).
  explicit Runtime(unsigned workers = 0, unsigned blocking_threads = 16);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context& io() { return io_; }
  asio::any_io_executor executor() { return io_.get_executor(); }
  // An io_context run by one thread of its own. Connections whose every round
  // trip should stay on one thread run here: a line read, the work it causes
  // and the answer written all happen where the socket completes, without
  // waking a worker in between. Nothing run here may block.
  asio::io_context& loop() { return loop_; }
  // The blocking pool's executor, for operations that hand their own work to
  // the pool (the HTTP client's transfers).
  asio::thread_pool::executor_type blocking_executor() { return pool_.get_executor(); }

  // Runs `work` on the blocking pool and resumes the caller on its own
  // executor with the result. An exception thrown by `work` is rethrown.
  template <class F>
  auto blocking(F work) -> asio::awaitable<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    // The task is a named local: a closure that owns what it captures (here
    // `work`), made inside a co_await expression, is destroyed twice by GCC 12
    // (CONTRIBUTING.md).
    auto task = [work = std::move(work)]() mutable -> asio::awaitable<R> { co_return work(); };
    if constexpr (std::is_void_v<R>) {
      co_await asio::co_spawn(pool_.get_executor(), std::move(task), asio::use_awaitable);
    } else {
      R result = co_await asio::co_spawn(pool_.get_executor(), std::move(task), asio::use_awaitable);
      co_return result;
    }
  }

  // Runs `work` on the blocking pool without waiting for it.
  template <class F>
  void post_blocking(F work) {
    asio::post(pool_, std::move(work));
  }

  // Spawns a detached task on the runtime.
  template <class Awaitable>
  void spawn(Awaitable task) {
    asio::co_spawn(io_, std::move(task), asio::detached);
  }

  // Stops the workers, the loop and the blocking pool and joins their
  // threads. Idempotent.
  void stop();

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  // Declared after `io_`: destroyed first, while tasks it drops may still
  // post to the workers.
  asio::io_context loop_{1};
  asio::executor_work_guard<asio::io_context::executor_type> loop_work_;
  asio::thread_pool pool_;
  std::vector<std::jthread> threads_;
  std::jthread loop_thread_;
};

}  // namespace common
