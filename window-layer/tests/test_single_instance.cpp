#include <gtest/gtest.h>

#include "common/tests/test_folder.hpp"

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "window-layer/page_origin.hpp"
#include "window-layer/single_instance.hpp"

namespace window_layer {
namespace {


TEST(SingleInstance, LaterLaunchHandsOverItsArguments) {
  test::TempFolder folder;
  auto socket = folder.path() / "app.sock";
  EXPECT_FALSE(forward_to_running_instance(socket, {{"a"}, "/"}));  // nobody listens yet

  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<LaunchRequest> seen;
  auto listener = SingleInstanceListener::start(socket, [&](LaunchRequest request) {
    std::lock_guard lock(mutex);
    seen.push_back(std::move(request));
    arrived.notify_all();
  });
  ASSERT_TRUE(listener) << listener.error();

  EXPECT_TRUE(forward_to_running_instance(socket, {{"ostrelin://invite?token=x", "--flag"}, "/work"}));
  std::unique_lock lock(mutex);
  ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(10), [&] { return !seen.empty(); }));
  EXPECT_EQ(seen[0].arguments, (std::vector<std::string>{"ostrelin://invite?token=x", "--flag"}));
  EXPECT_EQ(seen[0].working_directory, "/work");
}

TEST(SingleInstance, StaleSocketFromAnEndedRunIsReplaced) {
  test::TempFolder folder;
  auto socket = folder.path() / "app.sock";
  {
    // A socket file whose owner is gone.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  EXPECT_FALSE(forward_to_running_instance(socket, {{}, "/"}));
  auto listener = SingleInstanceListener::start(socket, [](LaunchRequest) {});
  ASSERT_TRUE(listener) << listener.error();
  EXPECT_TRUE(forward_to_running_instance(socket, {{}, "/"}));
  listener->reset();
  EXPECT_FALSE(std::filesystem::exists(socket));
}

TEST(PageOrigin, SchemeHostAndPort) {
  EXPECT_EQ(page_origin("ostrelin-app://localhost/index.html#/accounts"), "ostrelin-app://localhost");
  EXPECT_EQ(page_origin("HTTPS://User:pw@Example.COM:8443/x?y"), "https://example.com:8443");
  EXPECT_EQ(page_origin("about:srcdoc"), "null");
  EXPECT_EQ(page_origin("data:text/html,<p>"), "null");
  EXPECT_EQ(page_origin(""), "null");
}

}  // namespace
}  // namespace window_layer
