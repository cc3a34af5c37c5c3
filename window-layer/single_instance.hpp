// One running instance per user: the first launch listens on a Unix socket
// under $XDG_RUNTIME_DIR; a later launch hands its arguments and working
// folder to it and ends.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace window_layer {

struct LaunchRequest {
  std::vector<std::string> arguments;  // without the program name
  std::string working_directory;
};

// The socket of the application `identifier`: $XDG_RUNTIME_DIR/<identifier>.sock,
// else a private (0700) folder in the temporary folder.
std::expected<std::filesystem::path, std::string> single_instance_socket(std::string_view identifier);

// Hands `request` to a running instance. True when one took it; false when
// none listens (a stale socket file is not an instance).
bool forward_to_running_instance(const std::filesystem::path& socket, const LaunchRequest& request);

// The first instance's listener: calls `on_launch` (on its own thread) for
// every later launch until it is destroyed.
class SingleInstanceListener {
 public:
  using OnLaunch = std::function<void(LaunchRequest)>;

  // Binds the socket (replacing a stale one) and starts listening.
  static std::expected<std::unique_ptr<SingleInstanceListener>, std::string> start(std::filesystem::path socket,
                                                                                   OnLaunch on_launch);
  ~SingleInstanceListener();
  SingleInstanceListener(const SingleInstanceListener&) = delete;
  SingleInstanceListener& operator=(const SingleInstanceListener&) = delete;

 private:
  SingleInstanceListener(std::filesystem::path socket, int fd, OnLaunch on_launch);
  void serve();

  std::filesystem::path socket_;
  int fd_;
  int wake_[2] = {-1, -1};
  OnLaunch on_launch_;
  std::thread thread_;
};

}  // namespace window_layer
