/*
 * Runs one worker thread that takes finished file descriptors from a bounded queue, starts their
 * writeback and closes them, keeping the first close failure. hand_over blocks while 64 files are
 * waiting. finish waits until the queue is empty and the worker is idle. The destructor lets the
 * worker empty the queue before joining it.
 */
#include "runtime-engine/user-data/archive/writeback_ahead.hpp"

#include <fcntl.h>

namespace runtime_engine::tar_stream {

namespace {

// Enough to keep the thread busy behind small files without holding many
// descriptors open.
constexpr std::size_t kMaxWaiting = 64;

}  // namespace

WritebackAhead::WritebackAhead() : worker_([this] { close_behind(); }) {}

WritebackAhead::~WritebackAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void WritebackAhead::hand_over(common::files::Descriptor file) {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_.size() < kMaxWaiting; });
    waiting_.push_back(std::move(file));
  }
  changed_.notify_all();
}

std::expected<void, std::string> WritebackAhead::finish() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return waiting_.empty() && !busy_; });
  if (failure_) return std::unexpected(*failure_);
  return {};
}

void WritebackAhead::close_behind() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
    // The queue can only be empty here when stopping, so files still queued are closed before the
    // thread ends.
    if (waiting_.empty()) return;
    auto file = std::move(waiting_.front());
    waiting_.pop_front();
    busy_ = true;
    // The lock is released during the slow sync and close so hand_over can keep queueing.
    // Meanwhile, busy_ keeps finish from returning.
    lock.unlock();
    changed_.notify_all();
    // Only a hint: the flush of the tree reports what fails.
    (void)::sync_file_range(file.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    auto closed = file.close();
    lock.lock();
    busy_ = false;
    if (!closed && !failure_) failure_ = common::files::error_text(closed.error());
    changed_.notify_all();
  }
}

}  // namespace runtime_engine::tar_stream
