/*
 * The constructor starts a worker thread that inflates the compressed bytes into 256 KiB chunks,
 * keeping at most four ready, while next_piece hands chunks to the reader in order. One mutex and
 * one condition variable guard the queue, the spare buffers and the end flags. Buffers the reader
 * has finished with go to a spare list for the worker to reuse. The destructor sets stopping_ and
 * joins the worker.
 */
#include "runtime-engine/user-data/archive/gunzip_ahead.hpp"

namespace runtime_engine::tar_stream {

namespace {

constexpr std::size_t kChunkSize = 256 * 1024;
constexpr std::size_t kChunksAhead = 4;

}  // namespace

GunzipAhead::GunzipAhead(std::string_view compressed, std::uint64_t budget)
    : source_(compressed, budget), worker_([this] { inflate_ahead(); }) {}

GunzipAhead::~GunzipAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void GunzipAhead::inflate_ahead() {
  for (;;) {
    std::vector<char> buffer;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || ready_.size() < kChunksAhead; });
      if (stopping_) return;
      if (!spare_.empty()) {
        buffer = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    buffer.resize(kChunkSize);
    // The read happens outside the lock, so the reader can take queued chunks meanwhile. A result
    // of 0 means the end, and the budget flag is copied at that point.
    auto got = source_.read(buffer.data(), buffer.size());
    {
      std::lock_guard lock(mutex_);
      if (!got) {
        failure_ = std::move(got.error());
      } else if (*got == 0) {
        ended_ = true;
        budget_used_up_ = source_.budget_used_up();
      } else {
        ready_.push_back({std::move(buffer), *got});
      }
    }
    changed_.notify_all();
    // After a failure or the end, the worker exits and publishes nothing more.
    if (!got || *got == 0) return;
  }
}

std::expected<std::string_view, std::string> GunzipAhead::next_piece(std::vector<char>&) {
  {
    std::unique_lock lock(mutex_);
    // The view returned by the previous call becomes invalid here, because its buffer goes back to
    // the spare list.
    if (!current_.bytes.empty()) spare_.push_back(std::move(current_.bytes));
    current_ = {};
    changed_.wait(lock, [&] { return !ready_.empty() || failure_ || ended_; });
    // Queued chunks are always delivered before a failure or the end is reported.
    if (ready_.empty()) {
      if (failure_) return std::unexpected(*failure_);
      return std::string_view{};
    }
    current_ = std::move(ready_.front());
    ready_.pop_front();
  }
  // Taking a chunk frees a slot, which may wake a worker waiting for room.
  changed_.notify_all();
  return std::string_view(current_.bytes.data(), current_.size);
}

bool GunzipAhead::budget_used_up() {
  std::lock_guard lock(mutex_);
  return budget_used_up_;
}

}  // namespace runtime_engine::tar_stream
