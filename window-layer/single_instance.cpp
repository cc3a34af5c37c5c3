#include "window-layer/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/files.hpp"
#include "common/json_limits.hpp"
#include "common/paths.hpp"

namespace window_layer {

namespace {

// How long a later launch waits for the running instance to take its request.
constexpr int kForwardTimeoutMs = 5000;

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

}  // namespace

std::expected<std::filesystem::path, std::string> single_instance_socket(std::string_view identifier) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return std::filesystem::path(runtime) / fmt::format("{}.sock", identifier);

  // No runtime folder: a folder of our own in the temporary folder.
  auto folder = common::paths::private_temp_dir(identifier);
  if (!folder) return std::unexpected(std::move(folder).error());
  return *folder / "instance.sock";
}

bool forward_to_running_instance(const std::filesystem::path& socket, const LaunchRequest& request) {
  auto address = socket_address(socket);
  if (!address) return false;
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return false;
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) return false;
  set_timeout(fd.get(), kForwardTimeoutMs);
  nlohmann::json message = {{"arguments", request.arguments}, {"workingDirectory", request.working_directory}};
  if (!common::files::send_all(fd.get(), message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)))
    return false;
  ::shutdown(fd.get(), SHUT_WR);
  return read_all(fd.get(), 16) == "ok";
}

std::expected<std::unique_ptr<SingleInstanceListener>, std::string> SingleInstanceListener::start(
    std::filesystem::path socket, OnLaunch on_launch) {
  auto address = socket_address(socket);
  if (!address) return std::unexpected(address.error());
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return std::unexpected(std::string("socket: ") + std::strerror(errno));
  // A socket file nobody answers on is left from a run that ended abruptly.
  ::unlink(socket.c_str());
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::listen(fd.get(), 8) != 0) {
    return std::unexpected(fmt::format("cannot listen on {}: {}", socket.string(), std::strerror(errno)));
  }
  ::chmod(socket.c_str(), 0600);
  return std::unique_ptr<SingleInstanceListener>(
      new SingleInstanceListener(std::move(socket), fd.release(), std::move(on_launch)));
}

SingleInstanceListener::SingleInstanceListener(std::filesystem::path socket, int fd, OnLaunch on_launch)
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
  ::unlink(socket_.c_str());
}

void SingleInstanceListener::serve() {
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    int ready = ::poll(fds, wake_[0] >= 0 ? 2 : 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (fds[1].revents & POLLIN)) return;
    if (!(fds[0].revents & POLLIN)) continue;
    Fd client(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
    if (client.get() < 0) continue;
    set_timeout(client.get(), kForwardTimeoutMs);
    // Whoever can reach the socket may send anything: nesting past the limit
    // is refused like any malformed request.
    const auto message = common::json::parse_limited(read_all(client.get(), 1 << 20));
    if (!message || !message->is_object()) continue;
    LaunchRequest request;
    if (const auto arguments = message->find("arguments"); arguments != message->end() && arguments->is_array()) {
      for (const auto& argument : *arguments) {
        if (argument.is_string()) request.arguments.push_back(argument.get<std::string>());
      }
    }
    if (const auto folder = message->find("workingDirectory"); folder != message->end() && folder->is_string()) {
      request.working_directory = folder->get<std::string>();
    }
    (void)common::files::send_all(client.get(), "ok");
    on_launch_(std::move(request));
  }
}

}  // namespace window_layer
