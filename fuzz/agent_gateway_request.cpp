// Requests to the agent gateway, served by a real gateway in this process
// over loopback: the HTTP head and body as the listener reads them, the
// Host, Origin and token checks, the JSON-RPC reader of "/mcp" and the REST
// handler with the tools' argument validation. The first input byte picks the
// form: the raw bytes of a connection (where "@PORT@" and "@TOKEN@" stand for
// the gateway's port and a valid token), the body of an authorized "/mcp"
// call, or an authorized REST call whose first line is the method and target.
// Tool calls are queued with no front end to answer them and give up at once.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "common/async/runtime.hpp"
#include "desktop-mcp/lib/server.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kToken = "f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0";

struct Gateway {
  common::Runtime runtime{2, 1};
  std::optional<desktop_mcp::Server> server;
  std::string port;
};

// Started once and kept for the whole run.
Gateway& gateway() {
  static Gateway* started = [] {
    auto* gateway = new Gateway;
    std::string folder = (fs::temp_directory_path() / "ostrelin-fuzz-gateway-XXXXXX").string();
    if (!::mkdtemp(folder.data())) std::abort();
    const fs::path store = fs::path(folder) / "mcp-connections.json";
    std::ofstream(store) << R"({"port":0,"links":{"api":{"token":")" << kToken
                         << R"(","identity":{"userId":"u","organizationId":"o"}}}})";
    desktop_mcp::Timings timings;
    timings.call_lock_wait = std::chrono::milliseconds(0);
    timings.reply_wait = std::chrono::milliseconds(0);
    timings.heartbeat_lifetime = std::chrono::hours(24 * 365);
    // Handed over in an optional: the future needs a value it can make empty.
    auto start = [&]() -> boost::asio::awaitable<std::optional<desktop_mcp::Server>> {
      auto started = co_await desktop_mcp::Server::start(gateway->runtime, store, timings);
      if (!started) co_return std::nullopt;
      co_return std::move(*started);
    };
    auto server = boost::asio::co_spawn(gateway->runtime.io(), start(), boost::asio::use_future).get();
    if (!server) std::abort();
    server->heartbeat(desktop_mcp::Identity{"u", "o"});
    gateway->port = std::to_string(server->port());
    gateway->server = std::move(*server);
    return gateway;
  }();
  return *started;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::string authorized_head(std::string_view method, std::string_view target, std::size_t body) {
  return std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" + gateway().port +
         "\r\nAuthorization: Bearer " + std::string(kToken) +
         "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " + std::to_string(body) +
         "\r\n\r\n";
}

std::string connection_bytes(const std::uint8_t* data, std::size_t size) {
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      std::string raw(rest);
      replace_all(raw, "@PORT@", gateway().port);
      replace_all(raw, "@TOKEN@", kToken);
      return raw;
    }
    case 1: return authorized_head("POST", "/mcp", rest.size()) + std::string(rest);
    default: {
      const auto line_end = rest.find('\n');
      const std::string_view line = rest.substr(0, line_end);
      const std::string_view body = line_end == std::string_view::npos ? "" : rest.substr(line_end + 1);
      const auto space = line.find(' ');
      const std::string_view method = space == std::string_view::npos ? "GET" : line.substr(0, space);
      const std::string_view target = space == std::string_view::npos ? line : line.substr(space + 1);
      return authorized_head(method, "/api/v1/" + std::string(target), body.size()) + std::string(body);
    }
  }
}

// Sends the bytes, ends the sending side and reads until the gateway closes.
void exchange(const std::string& bytes) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(gateway().port)));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
  timeval limit{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;  // libFuzzer's own alarm
    if (n <= 0) break;                      // the gateway refused and closed early
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  char sink[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, sink, sizeof sink, 0);
    if (n < 0 && errno == EINTR) continue;  // libFuzzer's own alarm
    if (n == 0 || (n < 0 && errno == ECONNRESET)) break;
    if (n < 0) std::abort();  // no answer and no close within the limit: the gateway hangs
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  exchange(connection_bytes(data, size));
  return 0;
}
