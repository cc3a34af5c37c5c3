// http-load (benchmarks only): a keep-alive HTTP/1.1 load generator, so that
// a benchmark measures the server and not its client.
//   http-load PORT CONNECTIONS REQUESTS REQUEST_FILE
// Opens CONNECTIONS connections to 127.0.0.1:PORT; each sends the request in
// REQUEST_FILE (a whole HTTP request, head and body), waits for its answer
// (Content-Length or chunked) and sends it again, until REQUESTS answers have
// arrived over all connections. One thread drives every connection through
// epoll. Prints one JSON line: {"requests", "seconds", "rps", "p50_ms",
// "p99_ms"}; exits 1 with a text on standard error when an answer is not 200
// or a connection fails.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& text) {
  std::fprintf(stderr, "http-load: %s\n", text.c_str());
  std::exit(1);
}

// The length of the first whole answer in `bytes`, or none while it is incomplete.
std::optional<std::size_t> answer_length(std::string_view bytes) {
  std::size_t head_end = bytes.find("\r\n\r\n");
  if (head_end == std::string_view::npos) return std::nullopt;
  if (bytes.substr(0, 12).substr(9, 3) != "200") fail("answer: " + std::string(bytes.substr(0, head_end)));
  std::size_t body = head_end + 4;
  std::string head(bytes.substr(0, head_end));
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
  if (auto at = head.find("\r\ncontent-length:"); at != std::string::npos) {
    std::size_t length = std::strtoull(head.c_str() + at + 17, nullptr, 10);
    if (bytes.size() < body + length) return std::nullopt;
    return body + length;
  }
  std::size_t at = body;  // chunked: size lines until the empty last chunk
  for (;;) {
    std::size_t line_end = bytes.find("\r\n", at);
    if (line_end == std::string_view::npos) return std::nullopt;
    std::size_t size = std::strtoull(std::string(bytes.substr(at, line_end - at)).c_str(), nullptr, 16);
    if (size == 0) {
      if (bytes.size() < line_end + 4) return std::nullopt;
      return line_end + 4;
    }
    at = line_end + 2 + size + 2;
    if (bytes.size() < at) return std::nullopt;
  }
}

struct Connection {
  int fd = -1;
  std::size_t sent = 0;
  std::string received;
  Clock::time_point started;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) fail("usage: http-load PORT CONNECTIONS REQUESTS REQUEST_FILE");
  const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
  const int connections = std::atoi(argv[2]);
  const long total = std::atol(argv[3]);
  std::ifstream file(argv[4], std::ios::binary);
  const std::string request{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (connections < 1 || total < connections || request.empty()) fail("bad arguments");

  int poller = ::epoll_create1(EPOLL_CLOEXEC);
  std::vector<Connection> pool(static_cast<std::size_t>(connections));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (std::size_t i = 0; i < pool.size(); ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fail(std::strerror(errno));
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    pool[i].fd = fd;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = i;
    ::epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event);
  }

  std::vector<double> latencies;
  latencies.reserve(static_cast<std::size_t>(total));
  long started_requests = 0;
  auto send_request = [&](Connection& connection) {
    connection.started = Clock::now();
    connection.sent = 0;
    while (connection.sent < request.size()) {  // small requests fit the socket buffer
      ssize_t n =
          ::send(connection.fd, request.data() + connection.sent, request.size() - connection.sent, MSG_NOSIGNAL);
      if (n <= 0) fail(std::string("send: ") + std::strerror(errno));
      connection.sent += static_cast<std::size_t>(n);
    }
    ++started_requests;
  };

  const auto begin = Clock::now();
  for (auto& connection : pool) send_request(connection);
  std::vector<epoll_event> events(pool.size());
  char buffer[65536];
  while (static_cast<long>(latencies.size()) < total) {
    int ready = ::epoll_wait(poller, events.data(), static_cast<int>(events.size()), 30000);
    if (ready <= 0) fail("no answer within 30 seconds");
    for (int e = 0; e < ready; ++e) {
      Connection& connection = pool[events[e].data.u64];
      ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, 0);
      if (n <= 0) fail(n == 0 ? "server closed a connection" : std::string("recv: ") + std::strerror(errno));
      connection.received.append(buffer, static_cast<std::size_t>(n));
      while (auto length = answer_length(connection.received)) {
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - connection.started).count());
        connection.received.erase(0, *length);
        if (started_requests < total) send_request(connection);
      }
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  std::sort(latencies.begin(), latencies.end());
  auto at = [&](double p) {
    return latencies[std::min(latencies.size() - 1, static_cast<std::size_t>(p * latencies.size()))];
  };
  std::printf("{\"requests\":%zu,\"seconds\":%.4f,\"rps\":%.1f,\"p50_ms\":%.4f,\"p99_ms\":%.4f}\n", latencies.size(),
              seconds, static_cast<double>(latencies.size()) / seconds, at(0.50), at(0.99));
  for (auto& connection : pool) ::close(connection.fd);
  ::close(poller);
  return 0;
}
