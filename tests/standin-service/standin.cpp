/*
 * Starts the server.js process with its standard input and output on pipes, reads the one JSON
 * line in which it reports its ports and CA file, and then drives its control routes over plain
 * HTTP with a blocking client. The constructor's failure paths and the destructor both end in
 * shut_down, which must therefore cope with partly built state: a descriptor or pid of -1 is
 * skipped. The HTTP client and its runtime are built only after the ports are known and are torn
 * down before the process is stopped.
 */
#include "tests/standin-service/standin.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "common/async/runtime.hpp"
#include "common/http/http_client.hpp"
#include "tests/support/wait_until.hpp"

extern char** environ;

namespace test {

namespace {

using namespace std::chrono_literals;

constexpr auto kStartLimit = 20s;
constexpr auto kStopLimit = 5s;

// The first line `fd` gives within `limit`, with its newline; empty when the
// pipe ended or the time passed before a whole line came.
std::string read_line(int fd, std::chrono::milliseconds limit) {
  std::string line;
  bool ended = false;
  const bool complete = test_support::wait_until(
      [&] {
        pollfd ready{fd, POLLIN, 0};
        while (!ended && !line.ends_with('\n') && ::poll(&ready, 1, 0) > 0) {
          char c = 0;
          if (::read(fd, &c, 1) == 1) {
            line += c;
          } else {
            ended = true;
          }
        }
        return ended || line.ends_with('\n');
      },
      limit);
  return complete && !ended ? line : std::string();
}

// SIGTERM, then SIGKILL when it has not ended within kStopLimit; reaped either way.
void stop_process(pid_t pid) {
  ::kill(pid, SIGTERM);
  // waitpid with WNOHANG gives 0 while the child still runs and its pid once it has been reaped,
  // so the check ends the wait as soon as the process is gone.
  if (test_support::wait_until([&] { return ::waitpid(pid, nullptr, WNOHANG) != 0; }, kStopLimit)) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace

Standin::Standin() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ostrelin-standin-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("stand-in: cannot create its folder");
  folder_ = pattern;

  // O_CLOEXEC keeps the parent's pipe ends out of the child; the dup2 file actions give
  // descriptors 0 and 1 without that flag, so only those reach node.
  int to_child[2];
  int from_child[2];
  if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) {
    // pid_ and stdin_fd_ are still -1 here, so shut_down only removes the folder.
    shut_down();
    throw std::runtime_error("stand-in: cannot create pipes");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
  std::string script = std::string(OSTRELIN_SOURCE_DIR) + "/tests/standin-service/server.js";
  std::string folder = folder_.string();
  const char* argv[] = {"node", script.c_str(), "--state-dir", folder.c_str(), "--watch-stdin", nullptr};
  // posix_spawnp looks node up on PATH and reports failure through its return value, not errno.
  int spawned = ::posix_spawnp(&pid_, "node", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(to_child[0]);
  ::close(from_child[1]);
  stdin_fd_ = to_child[1];
  // With no child, pid_ goes back to -1 so shut_down sends no signal; the empty line then fails
  // the parse below and selects the "cannot start node" message.
  if (spawned != 0) pid_ = -1;
  std::string line = spawned == 0 ? read_line(from_child[0], kStartLimit) : std::string();
  ::close(from_child[0]);
  // Parsing without exceptions turns an empty or broken line into a discarded value, which is not
  // an object.
  nlohmann::json ports = nlohmann::json::parse(line, nullptr, false);
  if (!ports.is_object() || !ports.contains("httpsPort") || !ports.contains("httpPort") || !ports.contains("caFile")) {
    shut_down();
    throw std::runtime_error(spawned == 0 ? "stand-in: did not report its ports" : "stand-in: cannot start node");
  }
  https_port_ = ports["httpsPort"].get<int>();
  http_port_ = ports["httpPort"].get<int>();
  ca_file_ = ports["caFile"].get<std::string>();
  runtime_ = std::make_unique<common::Runtime>(1, 1);
  client_ = std::make_unique<common::http::Client>(*runtime_, common::http::Settings{});
}

Standin::~Standin() { shut_down(); }

void Standin::shut_down() {
  // The client was built on *runtime_, so it is released first.
  client_.reset();
  runtime_.reset();
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
  stdin_fd_ = -1;
  if (pid_ > 0) stop_process(pid_);
  pid_ = -1;
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing and also removes whatever the
  // server wrote under --state-dir.
  std::filesystem::remove_all(folder_, ignored);
}

std::string Standin::https_url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(https_port_) + std::string(path);
}

std::string Standin::http_url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(http_port_) + std::string(path);
}

// Control calls always use the HTTP port, so they need no CA. The method is set after building the
// request, so a POST without a body (as in reset) still goes out as POST. A transport failure or
// non-success status throws, and every answer body is parsed as JSON, which throws on a body that
// is not.
nlohmann::json Standin::control(std::string_view method, std::string_view path, const nlohmann::json* body) const {
  common::http::Request request = body ? common::http::Request::json(std::string(method), http_url(path), *body)
                                       : common::http::Request::get(http_url(path));
  request.method = std::string(method);
  auto answer = client_->perform_blocking(request);
  if (!answer || !answer->success()) throw std::runtime_error("stand-in: control request failed: " + std::string(path));
  return nlohmann::json::parse(answer->body);
}

void Standin::queue(std::string_view method, std::string_view path, const nlohmann::json& answers) {
  nlohmann::json body = {{"method", method}, {"path", path}};
  // A single answer object is wrapped, so queuing {"status": 302} sends "answers": [{"status":
  // 302}].
  body["answers"] = answers.is_array() ? answers : nlohmann::json::array({answers});
  control("POST", "/__standin/answers", &body);
}

nlohmann::json Standin::received(std::string_view path) const {
  // The path goes into the query unescaped, for example "?path=/api/v1/x".
  std::string query = path.empty() ? "" : "?path=" + std::string(path);
  return control("GET", "/__standin/received" + query, nullptr).at("requests");
}

nlohmann::json Standin::wait_received(std::string_view path, const std::function<bool(const nlohmann::json&)>& done,
                                      std::chrono::milliseconds limit) const {
  nlohmann::json requests;
  // Asks every 20 ms; `requests` keeps the last list seen, so the error message shows what had
  // arrived when time ran out.
  if (!test_support::wait_until(
          [&] {
            requests = received(path);
            return done(requests);
          },
          limit, 20ms)) {
    throw std::runtime_error("stand-in: condition not met; received " + requests.dump());
  }
  return requests;
}

void Standin::set_data(const nlohmann::json& data) { control("POST", "/__standin/data", &data); }

nlohmann::json Standin::data() const { return control("GET", "/__standin/data", nullptr); }

nlohmann::json Standin::seed(const nlohmann::json& records) { return control("POST", "/__standin/seed", &records); }

void Standin::reset() { control("POST", "/__standin/reset", nullptr); }

}  // namespace test
