// Starts the service stand-in (server.js) for a test and talks to its control
// API. One instance per test or fixture: it starts the server on free
// loopback ports in a fresh folder and stops it by its pid when destroyed.
//
//   test::Standin service;
//   service.queue("GET", "/api/v1/x", {{{"status", 302}, {"headers", {{"location", "/y"}}}}});
//   auto url = service.https_url("/api/v1/x");   // trusted through service.ca_file()
//   auto seen = service.received("/api/v1/x");   // what the server received
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace common {
class Runtime;
}
namespace common::http {
class Client;
}

namespace test {

class Standin {
 public:
  // Starts the server; throws std::runtime_error when it does not come up
  // within 20 seconds.
  Standin();
  ~Standin();
  Standin(const Standin&) = delete;
  Standin& operator=(const Standin&) = delete;

  // "https://127.0.0.1:<port>" or "http://127.0.0.1:<port>" followed by `path`.
  std::string https_url(std::string_view path = "") const;
  std::string http_url(std::string_view path = "") const;
  int https_port() const { return https_port_; }
  int http_port() const { return http_port_; }
  // The test CA that signed the HTTPS certificate (PEM).
  const std::filesystem::path& ca_file() const { return ca_file_; }

  // Queues answers for `method` ("*" for any) and `path`: one answer object
  // or an array of them, given in order to the next requests. See answers.js.
  void queue(std::string_view method, std::string_view path, const nlohmann::json& answers);
  // The requests received for `path` (all when empty), oldest first.
  nlohmann::json received(std::string_view path = "") const;
  // Polls `received(path)` until `done` holds for it; returns that list.
  // Throws std::runtime_error after `limit`.
  nlohmann::json wait_received(std::string_view path, const std::function<bool(const nlohmann::json&)>& done,
                               std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Merges `data` into the state shared by the routes.
  void set_data(const nlohmann::json& data);
  // The state shared by the routes.
  nlohmann::json data() const;
  // Adds directory records (users, organisations, memberships, groups,
  // proxies, accounts, sessions; see README.md); returns them with their ids.
  nlohmann::json seed(const nlohmann::json& records);
  // Forgets queued answers, received requests and route state.
  void reset();

 private:
  void shut_down();
  nlohmann::json control(std::string_view method, std::string_view path, const nlohmann::json* body) const;

  std::filesystem::path folder_;
  std::filesystem::path ca_file_;
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int https_port_ = 0;
  int http_port_ = 0;
  std::unique_ptr<common::Runtime> runtime_;
  std::unique_ptr<common::http::Client> client_;
};

}  // namespace test
