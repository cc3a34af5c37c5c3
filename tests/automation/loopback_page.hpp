// A one-page HTTP server on 127.0.0.1 (a free port) for browser tests: every
// request gets the same small HTML page. Stopped and joined when destroyed.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

namespace test {

// Serves on a thread that the constructor starts; the destructor's shutdown of the listening
// socket makes the blocked accept4 fail, which ends that thread's loop so it can be joined.
class LoopbackPage {
 public:
  // The address keeps port zero, so bind takes any free loopback port and getsockname reads back
  // which one it got; any failed step throws.
  explicit LoopbackPage(std::string title) {
    body_ = "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title +
            "</title></head><body>loopback</body></html>";
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("loopback page: cannot listen");
    }
    port_ = ntohs(address.sin_port);
    // Started last, once body_ and port_ are set, because serve reads body_ from the other thread.
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackPage() {
    ::shutdown(listener_, SHUT_RDWR);
    // Joined before the close, so the descriptor is not freed while serve may still be using it.
    thread_.join();
    ::close(listener_);
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/page"; }

 private:
  void serve() {
    for (;;) {
      int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      // Read the request head, then answer and close.
      std::string request;
      char chunk[4096];
      // Reads until the blank line that ends the request head, or until the client closes or
      // errors; the path and any request body are ignored.
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        request.append(chunk, static_cast<std::size_t>(n));
      }
      const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                   std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
      (void)::send(client, response.data(), response.size(), MSG_NOSIGNAL);
      ::close(client);
    }
  }

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::string body_;
  std::thread thread_;
};

}  // namespace test
