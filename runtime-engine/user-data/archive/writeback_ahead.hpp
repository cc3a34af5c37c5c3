// Unpacked files handed to a thread of their own that starts writing each one
// to disk and closes it, while the unpacking goes on with the next: the flush
// of the whole tree that follows then has little left to wait for, and the
// unpacking never waits for the disk.
#pragma once

#include <condition_variable>
#include <deque>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/io/files.hpp"

namespace runtime_engine::tar_stream {

class WritebackAhead {
 public:
  WritebackAhead();
  // Closes whatever is still handed over, then stops the thread.
  ~WritebackAhead();
  WritebackAhead(const WritebackAhead&) = delete;
  WritebackAhead& operator=(const WritebackAhead&) = delete;

  // Takes over a file whose content is written. Waits while many files are
  // still waiting for the thread.
  void hand_over(common::files::Descriptor file);
  // Waits until every file handed over is closed; answers the first failure
  // to close one (some file systems report a failed write only there).
  std::expected<void, std::string> finish();

 private:
  void close_behind();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<common::files::Descriptor> waiting_;
  bool busy_ = false;
  bool stopping_ = false;
  std::optional<std::string> failure_;
  std::thread worker_;  // last: started once everything above stands
};

}  // namespace runtime_engine::tar_stream
