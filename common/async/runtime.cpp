/*
 * Starts the worker threads on `io_` and one thread on `loop_`, each kept running by a work guard
 * until `stop` drops the guards, stops both contexts and the pool, and joins them.
 */
#include "common/async/runtime.hpp"

#include <algorithm>

namespace common {

Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : work_(asio::make_work_guard(io_)), loop_work_(asio::make_work_guard(loop_)), pool_(blocking_threads) {
  if (workers == 0) workers = std::max(2u, std::thread::hardware_concurrency());
  threads_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) {
    threads_.emplace_back([this] { io_.run(); });
  }
  loop_thread_ = std::jthread([this] { loop_.run(); });
}

Runtime::~Runtime() { stop(); }

void Runtime::stop() {
  work_.reset();
  loop_work_.reset();
  io_.stop();
  loop_.stop();
  pool_.stop();
  for (auto& t : threads_) {
    // A thread that calls stop from inside the runtime is skipped, since a thread joining itself
    // throws.
    if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
  }
  threads_.clear();
  if (loop_thread_.joinable() && loop_thread_.get_id() != std::this_thread::get_id()) loop_thread_.join();
  pool_.join();
}

}  // namespace common
