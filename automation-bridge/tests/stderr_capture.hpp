// Sends the process's standard error to a file while alive, so that a test can
// wait for a diagnostic line.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "common/io/files.hpp"
#include "tests/support/wait_until.hpp"

namespace test {

class StderrCapture {
 public:
  explicit StderrCapture(std::filesystem::path file) : file_(std::move(file)) {
    saved_ = ::dup(STDERR_FILENO);
    int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~StderrCapture() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }

  // Waits up to five seconds for `text` to appear; returns everything captured.
  std::string wait_for(const std::string& text) const {
    std::string captured;
    test_support::wait_until(
        [&] {
          captured = common::files::read_file(file_).value_or("");
          return captured.find(text) != std::string::npos;
        },
        std::chrono::seconds(5), std::chrono::milliseconds(5));
    return captured;
  }

 private:
  std::filesystem::path file_;
  int saved_ = -1;
};

}  // namespace test
