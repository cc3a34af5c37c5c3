// The decompressed stream of a gzip member inflated on a thread of its own, a
// few buffers ahead of its reader: unpacking writes one file while the next
// bytes are being inflated, as `tar -xzf` does with gzip beside it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "runtime-engine/user-data/archive/tar_stream.hpp"

namespace runtime_engine::tar_stream {

class GunzipAhead final : public ByteSource {
 public:
  // `compressed` must outlive the stream. The budget is the BudgetedGunzip's.
  GunzipAhead(std::string_view compressed, std::uint64_t budget);
  // Stops the inflating thread, wherever the reader stopped.
  ~GunzipAhead() override;
  GunzipAhead(const GunzipAhead&) = delete;
  GunzipAhead& operator=(const GunzipAhead&) = delete;

  // The bytes in order, lent from the inflated buffers (`buffer` is not
  // used), then the stream's failure if it fails, else an empty piece.
  std::expected<std::string_view, std::string> next_piece(std::vector<char>& buffer) override;
  // Whether the stream ended because its budget was used up; known once
  // read() answered 0.
  bool budget_used_up();

 private:
  struct Chunk {
    std::vector<char> bytes;
    std::size_t size = 0;
  };

  void inflate_ahead();

  BudgetedGunzip source_;  // used by the inflating thread only
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Chunk> ready_;
  std::vector<std::vector<char>> spare_;
  std::optional<std::string> failure_;
  bool ended_ = false;
  bool budget_used_up_ = false;
  bool stopping_ = false;
  Chunk current_;       // the reader's
  std::thread worker_;  // last: started once everything above stands
};

}  // namespace runtime_engine::tar_stream
