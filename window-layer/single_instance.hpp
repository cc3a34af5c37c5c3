// One running instance per data folder: the first launch takes the lock in
// the data folder and listens on a Unix socket in the user's private folder;
// a later launch hands its arguments and working folder to it and ends,
// whether the running instance took them or not: a second program never
// runs on the same data.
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
#include "common/io/paths.hpp"

namespace window_layer {

struct LaunchRequest {
  std::vector<std::string> arguments;  // without the program name
  std::string working_directory;
};

// The request a later launch sent over the socket: its string "arguments"
// (other members ignored) and its "workingDirectory"; none for bytes that are
// not a JSON object within the program's nesting limit.
std::optional<LaunchRequest> read_launch_request(std::string_view data);

// Where the running instance listens: "<identifier>.sock" in a private
// folder of the user's (`common::paths::user_runtime_dir`), so that no other
// user can listen there, reached through the folder as it was checked.
struct InstanceSocket {
  common::paths::UserFolder folder;
  std::string name;

  std::filesystem::path path() const { return folder.path / name; }
  // The socket's path through the checked folder, for bind and connect.
  std::filesystem::path reached() const;
};
// Error: no private folder, naming each one tried.
std::expected<InstanceSocket, std::string> single_instance_socket(std::string_view identifier);
// The socket at `path`, when its folder is private to the user now, on a path
// no other user can rename anything on. Error: what is wrong with the folder.
std::expected<InstanceSocket, std::string> instance_socket_at(const std::filesystem::path& path);

// Hands `request` to a running instance, waiting at most `limit` for it. True
// when one took it; false when none listens (a stale socket file is not an
// instance) or it did not answer in time.
bool forward_to_running_instance(const InstanceSocket& socket, const LaunchRequest& request,
                                 std::chrono::milliseconds limit = std::chrono::seconds(5));

// The lock that makes a launch the running instance on a data folder, held
// for the life of its process: "instance.lock" in the data folder itself, so
// that two programs never run on one data folder, wherever each found its
// socket. The system lets it go when the process ends, crashes included, so
// it is never stale. The file holds the path of the socket its holder
// listens on, once it listens, or why it listens on none.
class InstanceLock {
 public:
  // Takes the lock in `data_folder` (made private to the user when missing);
  // none when another process holds it. The file is emptied: no later launch
  // takes an earlier run's socket for this one's. Error: the folder cannot
  // be made, or made private, or the file cannot be opened or locked.
  static std::expected<std::optional<InstanceLock>, std::string> try_take(const std::filesystem::path& data_folder);

  // Tells later launches where this instance listens. Error: the system's text.
  std::expected<void, std::string> publish(const std::filesystem::path& socket);
  // Tells later launches that this instance listens on no socket, and why,
  // so that they end at once. Error: the system's text.
  std::expected<void, std::string> publish_no_socket(std::string_view why);

 private:
  explicit InstanceLock(common::files::Descriptor fd) : fd_(std::move(fd)) {}
  std::expected<void, std::string> write(std::string_view content);
  common::files::Descriptor fd_;
};

// What the holder of the lock in `data_folder` published: the socket it
// listens on, or why it listens on none; nothing before it has said (also
// when there is no lock file).
std::optional<std::expected<std::filesystem::path, std::string>> published_socket(
    const std::filesystem::path& data_folder);

// What a launch is: the running instance (it holds the lock), or a later
// launch whose request the running instance took.
struct HandedOver {};
using LaunchRole = std::variant<InstanceLock, HandedOver>;

// Why a launch does not start: the lock is held and its holder did not take
// the launch in time, or cannot be reached at all (it listens on no socket,
// or on one in a folder that does not pass the folder rule), or the lock
// cannot be taken at all.
enum class NotClaimed { not_taken, unreachable, no_lock };
struct ClaimFailure {
  NotClaimed kind;
  std::string reason;
};

// Takes the instance lock of `data_folder`, or hands `request` to the
// instance that holds it, at the socket it published, trying again while
// that one is not listening yet (still starting) or does not answer, for at
// most `patience`; a holder that cannot be reached is told at once. A launch
// that cannot take the lock hands its request over when a running instance
// can be reached, and never runs beside it.
std::expected<LaunchRole, ClaimFailure> claim_instance(const std::filesystem::path& data_folder,
                                                       const LaunchRequest& request,
                                                       std::chrono::milliseconds patience = std::chrono::seconds(10));

// The first instance's listener: calls `on_launch` (on its own thread) for
// every later launch until it is destroyed. Launches are served side by
// side: a connection that sends nothing holds back no other.
class SingleInstanceListener {
 public:
  using OnLaunch = std::function<void(LaunchRequest)>;

  // Binds the socket (replacing a stale one; one that still accepts is an
  // error, never replaced) and starts listening.
  static std::expected<std::unique_ptr<SingleInstanceListener>, std::string> start(InstanceSocket socket,
                                                                                   OnLaunch on_launch);
  const InstanceSocket& socket() const { return socket_; }
  ~SingleInstanceListener();
  SingleInstanceListener(const SingleInstanceListener&) = delete;
  SingleInstanceListener& operator=(const SingleInstanceListener&) = delete;

 private:
  SingleInstanceListener(InstanceSocket socket, int fd, OnLaunch on_launch);
  void serve();

  InstanceSocket socket_;
  int fd_;
  int wake_[2] = {-1, -1};
  OnLaunch on_launch_;
  std::thread thread_;
};

}  // namespace window_layer
