#include "window-layer/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/io/files.hpp"
#include "common/io/folder_check.hpp"
#include "common/io/paths.hpp"
#include "common/json/json_limits.hpp"

namespace window_layer {

namespace {

// How long a later launch's connection may take to hand its request over.
constexpr std::chrono::milliseconds kForwardLimit = std::chrono::seconds(5);
// How long a later launch waits before it tries the lock and the socket again.
constexpr std::chrono::milliseconds kClaimRetry = std::chrono::milliseconds(100);
// The largest launch request, and how many connections may wait at once.
constexpr std::size_t kRequestLimit = 1 << 20;
constexpr std::size_t kWaitingLimit = 64;
// The lock file in the data folder, and the most of it read as a socket's path.
constexpr std::string_view kLockName = "instance.lock";
constexpr std::size_t kPublishedLimit = 4096;

std::expected<sockaddr_un, std::string> socket_address(const std::filesystem::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = socket.string();
  if (text.size() >= sizeof(address.sun_path)) return std::unexpected("socket path too long: " + text);
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

using Fd = common::files::Descriptor;

// Reads until the peer closes its side, `limit` bytes arrived or the socket's
// time limit passed; what arrived before a failure counts.
std::string read_all(int fd, std::size_t limit) {
  std::string data;
  (void)common::files::read_all(fd, data, limit);
  return data;
}

void set_timeout(int fd, int milliseconds) {
  timeval tv{milliseconds / 1000, (milliseconds % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Whether something accepts connections at `address` now (also when its
// queue is full, which a connect that would wait shows).
bool accepts(const sockaddr_un& address) {
  Fd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!probe) return false;
  if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
  return errno == EAGAIN || errno == EINPROGRESS;
}

}  // namespace

std::filesystem::path InstanceSocket::reached() const {
  return folder.handle ? common::paths::through(folder.handle, name) : path();
}

std::expected<InstanceSocket, std::string> single_instance_socket(std::string_view identifier) {
  auto folder = common::paths::user_runtime_dir();
  if (!folder) return std::unexpected(std::move(folder).error());
  return InstanceSocket{std::move(*folder), fmt::format("{}.sock", identifier)};
}

std::expected<InstanceSocket, std::string> instance_socket_at(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.parent_path();
  auto opened = common::paths::open_checked_folder(folder, common::paths::FolderKind::private_to_user);
  if (!opened) return std::unexpected(folder.string() + " " + opened.error());
  return InstanceSocket{{folder, {}, std::move(*opened)}, path.filename().string()};
}

bool forward_to_running_instance(const InstanceSocket& socket, const LaunchRequest& request,
                                 std::chrono::milliseconds limit) {
  auto address = socket_address(socket.reached());
  if (!address) return false;
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return false;
  // Also bounds the connect, which waits while the listener's queue is full.
  set_timeout(fd.get(), static_cast<int>(std::max<std::int64_t>(limit.count(), 1)));
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) return false;
  nlohmann::json message = {{"arguments", request.arguments}, {"workingDirectory", request.working_directory}};
  if (!common::files::send_all(fd.get(), message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)))
    return false;
  ::shutdown(fd.get(), SHUT_WR);
  return read_all(fd.get(), 16) == "ok";
}

std::expected<std::optional<InstanceLock>, std::string> InstanceLock::try_take(
    const std::filesystem::path& data_folder) {
  if (auto made = common::files::create_private_folder(data_folder); !made) {
    // The folder may be there already: then making it private failed.
    std::error_code error;
    const bool exists = std::filesystem::is_directory(data_folder, error);
    return std::unexpected(fmt::format("cannot make {}{}: {}", data_folder.string(),
                                       exists ? " private to the user (mode 0700)" : "",
                                       common::files::error_text(made.error())));
  }
  const std::filesystem::path path = data_folder / kLockName;
  Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return std::unexpected(fmt::format("cannot open {}: {}", path.string(), std::strerror(errno)));
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::optional<InstanceLock>{};
    if (errno != EINTR) return std::unexpected(fmt::format("cannot lock {}: {}", path.string(), std::strerror(errno)));
  }
  if (::ftruncate(fd.get(), 0) != 0) {
    return std::unexpected(fmt::format("cannot empty {}: {}", path.string(), std::strerror(errno)));
  }
  return std::optional<InstanceLock>(InstanceLock(std::move(fd)));
}

// The lock file holds the socket's path (absolute, without a line end) or
// why there is none (one line, with its line end, so that a reader never
// takes part of it for the whole).
std::expected<void, std::string> InstanceLock::publish(const std::filesystem::path& socket) {
  return write(socket.string());
}

std::expected<void, std::string> InstanceLock::publish_no_socket(std::string_view why) {
  return write(std::string(why) + "\n");
}

std::expected<void, std::string> InstanceLock::write(std::string_view content) {
  if (::ftruncate(fd_.get(), 0) != 0 || ::lseek(fd_.get(), 0, SEEK_SET) != 0)
    return std::unexpected(std::strerror(errno));
  if (auto written = common::files::write_all(fd_.get(), content); !written) {
    return std::unexpected(common::files::error_text(written.error()));
  }
  return {};
}

std::optional<std::expected<std::filesystem::path, std::string>> published_socket(
    const std::filesystem::path& data_folder) {
  Fd fd(::open((data_folder / kLockName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!fd) return std::nullopt;
  std::string text;
  (void)common::files::read_all(fd.get(), text, kPublishedLimit);
  if (text.ends_with('\n')) {
    text.pop_back();
    return std::unexpected(std::move(text));
  }
  std::filesystem::path socket = text;
  if (!socket.is_absolute() || !socket.has_filename()) return std::nullopt;
  return socket;
}

namespace {

// What became of one try to hand a launch over, and why it was not.
enum class Handing { handed, wait, refused };
struct HandOver {
  Handing outcome;
  std::string why;  // after "the running instance "
};

// Hands `request` to the instance that published its socket in `data_folder`.
HandOver hand_over(const std::filesystem::path& data_folder, const LaunchRequest& request,
                   std::chrono::milliseconds limit) {
  auto published = published_socket(data_folder);
  if (!published) return {Handing::wait, "has not published its socket"};
  if (!*published) return {Handing::refused, "listens on no socket: " + published->error()};
  // Only a folder no other user can have put a socket into.
  auto socket = instance_socket_at(**published);
  if (!socket) {
    return {Handing::refused, fmt::format("listens on {}, in a folder this launch does not use: {}",
                                          (*published)->string(), socket.error())};
  }
  if (forward_to_running_instance(*socket, request, limit)) return {Handing::handed, {}};
  return {Handing::wait, "did not take this launch"};
}

std::string no_second_instance(std::string_view why) {
  return fmt::format("the running instance {}; no second instance starts on its data", why);
}

}  // namespace

std::expected<LaunchRole, ClaimFailure> claim_instance(const std::filesystem::path& data_folder,
                                                       const LaunchRequest& request,
                                                       std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  HandOver last{Handing::wait, "has not published its socket"};
  for (;;) {
    auto lock = InstanceLock::try_take(data_folder);
    if (lock && *lock) return std::move(**lock);
    if (!lock) {
      if (hand_over(data_folder, request, kForwardLimit).outcome == Handing::handed) return HandedOver{};
      return std::unexpected(ClaimFailure{NotClaimed::no_lock, std::move(lock).error()});
    }
    // Another launch holds the lock: it runs, or is still starting (not
    // listening yet), or is ending (its lock goes with its process).
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return std::unexpected(ClaimFailure{
          NotClaimed::not_taken, no_second_instance(fmt::format("{} within {:g} s", last.why,
                                                                std::chrono::duration<double>(patience).count()))});
    }
    last = hand_over(data_folder, request, std::min(left, kForwardLimit));
    if (last.outcome == Handing::handed) return HandedOver{};
    if (last.outcome == Handing::refused) {
      return std::unexpected(ClaimFailure{NotClaimed::unreachable, no_second_instance(last.why)});
    }
    std::this_thread::sleep_for(std::min(left, kClaimRetry));
  }
}

std::expected<std::unique_ptr<SingleInstanceListener>, std::string> SingleInstanceListener::start(InstanceSocket socket,
                                                                                                  OnLaunch on_launch) {
  auto address = socket_address(socket.reached());
  if (!address) return std::unexpected(address.error());
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return std::unexpected(std::string("socket: ") + std::strerror(errno));
  // Only a socket file nobody accepts on is left from a run that ended
  // abruptly; one that accepts belongs to a running instance.
  if (accepts(*address)) return std::unexpected(fmt::format("another instance listens on {}", socket.path().string()));
  // Through the folder as it was checked, whatever its path names now.
  ::unlinkat(socket.folder.handle.get(), socket.name.c_str(), 0);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::listen(fd.get(), SOMAXCONN) != 0) {
    return std::unexpected(fmt::format("cannot listen on {}: {}", socket.path().string(), std::strerror(errno)));
  }
  ::fchmodat(socket.folder.handle.get(), socket.name.c_str(), 0600, 0);
  return std::unique_ptr<SingleInstanceListener>(
      new SingleInstanceListener(std::move(socket), fd.release(), std::move(on_launch)));
}

SingleInstanceListener::SingleInstanceListener(InstanceSocket socket, int fd, OnLaunch on_launch)
    : socket_(std::move(socket)), fd_(fd), on_launch_(std::move(on_launch)) {
  if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
  thread_ = std::thread([this] { serve(); });
}

SingleInstanceListener::~SingleInstanceListener() {
  if (wake_[1] >= 0) {
    char byte = 0;
    (void)::write(wake_[1], &byte, 1);
  }
  if (thread_.joinable()) thread_.join();
  ::close(fd_);
  for (int end : wake_) {
    if (end >= 0) ::close(end);
  }
  ::unlinkat(socket_.folder.handle.get(), socket_.name.c_str(), 0);
}

namespace {

// A later launch's connection while its request arrives.
struct Arriving {
  Fd fd;
  std::string data;
  std::chrono::steady_clock::time_point deadline;
};

// Reads what `client` has now. True when it is done with: its request is
// whole (the sender has closed its side), too large, or its connection failed.
bool read_available(Arriving& client) {
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::recv(client.fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      client.data.append(buffer, static_cast<std::size_t>(n));
      if (client.data.size() > kRequestLimit) return true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
  }
}

}  // namespace

std::optional<LaunchRequest> read_launch_request(std::string_view data) {
  // Whoever can reach the socket may send anything: nesting past the limit
  // is refused like any malformed request.
  const auto message = common::json::parse_limited(data);
  if (!message || !message->is_object()) return std::nullopt;
  LaunchRequest request;
  if (const auto arguments = message->find("arguments"); arguments != message->end() && arguments->is_array()) {
    for (const auto& argument : *arguments) {
      if (argument.is_string()) request.arguments.push_back(argument.get<std::string>());
    }
  }
  if (const auto folder = message->find("workingDirectory"); folder != message->end() && folder->is_string()) {
    request.working_directory = folder->get<std::string>();
  }
  return request;
}

// Every later launch is served at once, however many other connections are
// open: each has its own time limit, and the oldest goes when too many wait.
void SingleInstanceListener::serve() {
  std::deque<Arriving> arriving;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(arriving, [now](const Arriving& client) { return client.deadline <= now; });
    int wait = -1;
    if (!arriving.empty()) {
      const auto next = std::ranges::min_element(arriving, {}, &Arriving::deadline)->deadline;
      wait = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
    }
    std::vector<pollfd> fds{{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    for (const auto& client : arriving) fds.push_back({client.fd.get(), POLLIN, 0});
    const int ready = ::poll(fds.data(), fds.size(), wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (fds[1].revents & POLLIN)) return;
    // Clients first (new ones join behind them), each finished one in turn.
    std::deque<Arriving> waiting;
    std::vector<Arriving> finished;
    for (std::size_t i = 0; i < arriving.size(); ++i) {
      const bool done = fds[i + 2].revents != 0 && read_available(arriving[i]);
      if (done) {
        finished.push_back(std::move(arriving[i]));
      } else {
        waiting.push_back(std::move(arriving[i]));
      }
    }
    arriving = std::move(waiting);
    for (auto& client : finished) {
      if (client.data.size() > kRequestLimit) continue;
      auto request = read_launch_request(client.data);
      if (!request) continue;
      (void)common::files::send_all(client.fd.get(), "ok");
      on_launch_(std::move(*request));
    }
    if (fds[0].revents & POLLIN) {
      for (Fd client; (client = Fd(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)));) {
        if (arriving.size() >= kWaitingLimit) arriving.pop_front();
        arriving.push_back({std::move(client), {}, std::chrono::steady_clock::now() + kForwardLimit});
      }
    }
  }
}

}  // namespace window_layer
