// One running instance per user: the first launch takes the instance lock
// and listens on a Unix socket in the user's private folder; a later launch hands
// its arguments and working folder to it and ends, whether the running
// instance took them or not: a second program never runs on the same data.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "common/io/files.hpp"

namespace window_layer {

struct LaunchRequest {
  std::vector<std::string> arguments;  // without the program name
  std::string working_directory;
};

// The request a later launch sent over the socket: its string "arguments"
// (other members ignored) and its "workingDirectory"; none for bytes that are
// not a JSON object within the program's nesting limit.
std::optional<LaunchRequest> read_launch_request(std::string_view data);

// Where the running instance listens: "<identifier>.sock" (and its lock
// "<identifier>.sock.lock") in the user's private folder, so that no other
// user can listen there or hold the lock (`common::paths::user_runtime_dir`).
struct InstanceSocket {
  std::filesystem::path path;
  std::string passed_over;  // the folders passed over on the way, and why; empty when none
};
// Error: no private folder, naming each one tried.
std::expected<InstanceSocket, std::string> single_instance_socket(std::string_view identifier);

// Hands `request` to a running instance, waiting at most `limit` for it. True
// when one took it; false when none listens (a stale socket file is not an
// instance) or it did not answer in time.
bool forward_to_running_instance(const std::filesystem::path& socket, const LaunchRequest& request,
                                 std::chrono::milliseconds limit = std::chrono::seconds(5));

// The lock that makes a launch the running instance, held for the life of
// its process. The system lets it go when the process ends, crashes
// included, so it is never stale.
class InstanceLock {
 public:
  // Takes the lock file beside `socket` ("<socket>.lock"); none when another
  // process holds it. Error: the file cannot be opened or locked.
  static std::expected<std::optional<InstanceLock>, std::string> try_take(const std::filesystem::path& socket);

 private:
  explicit InstanceLock(common::files::Descriptor fd) : fd_(std::move(fd)) {}
  common::files::Descriptor fd_;
};

// What a launch is: the running instance (it holds the lock), a later launch
// whose request the running instance took, or a launch without the guard
// because the lock file cannot be used (as when no socket folder is found).
struct HandedOver {};
struct Unguarded {
  std::string reason;
};
using LaunchRole = std::variant<InstanceLock, HandedOver, Unguarded>;

// Takes the instance lock, or hands `request` to the instance that holds it,
// trying again while that one is not listening yet (still starting) or does
// not answer, for at most `patience`. Error: the running instance did not
// take the request in time; the launch then ends without starting.
std::expected<LaunchRole, std::string> claim_instance(const std::filesystem::path& socket, const LaunchRequest& request,
                                                      std::chrono::milliseconds patience = std::chrono::seconds(10));

// The first instance's listener: calls `on_launch` (on its own thread) for
// every later launch until it is destroyed. Launches are served side by
// side: a connection that sends nothing holds back no other.
class SingleInstanceListener {
 public:
  using OnLaunch = std::function<void(LaunchRequest)>;

  // Binds the socket (replacing a stale one; one that still accepts is an
  // error, never replaced) and starts listening.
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
