#include "runtime-engine/user-data/archive/gunzip_ahead.hpp"

#include <algorithm>
#include <cstring>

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
    if (!got || *got == 0) return;
  }
}

std::expected<std::size_t, std::string> GunzipAhead::read(char* out, std::size_t size) {
  if (size == 0) return 0;
  if (position_ == current_.size) {
    std::unique_lock lock(mutex_);
    if (!current_.bytes.empty()) spare_.push_back(std::move(current_.bytes));
    current_ = {};
    position_ = 0;
    changed_.wait(lock, [&] { return !ready_.empty() || failure_ || ended_; });
    if (ready_.empty()) {
      if (failure_) return std::unexpected(*failure_);
      return 0;
    }
    current_ = std::move(ready_.front());
    ready_.pop_front();
    lock.unlock();
    changed_.notify_all();
  }
  const std::size_t count = std::min(size, current_.size - position_);
  std::memcpy(out, current_.bytes.data() + position_, count);
  position_ += count;
  return count;
}

bool GunzipAhead::budget_used_up() {
  std::lock_guard lock(mutex_);
  return budget_used_up_;
}

}  // namespace runtime_engine::tar_stream
