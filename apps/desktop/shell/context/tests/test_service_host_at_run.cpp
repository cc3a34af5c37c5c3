// The service host of a run: a loopback build takes the demo port it is given;
// no other build does, and no other value moves it.
#include <gtest/gtest.h>

#include "apps/desktop/shell/context/service_host.hpp"

namespace shell::context {
namespace {

TEST(RunServiceHost, ALoopbackBuildTakesTheDemoPortItIsGiven) {
  struct Case {
    const char* built;
    bool loopback;
    const char* port;
    const char* expected;
  };
  // Each row is built host, loopback flag, port text and expected host: the first four move the
  // port for IPv4 and bracketed IPv6, with or without a built port, and the rest keep the built
  // host for no port, a non-loopback build, 0, 65536, trailing text, empty text and a host with a
  // port.
  const Case cases[] = {
      {"127.0.0.1:47443", true, "50123", "127.0.0.1:50123"},
      {"127.0.0.1", true, "50123", "127.0.0.1:50123"},
      {"[::1]:47443", true, "8443", "[::1]:8443"},
      {"[::1]", true, "8443", "[::1]:8443"},
      {"127.0.0.1:47443", true, nullptr, "127.0.0.1:47443"},
      {"api.ostrelin.app", false, "50123", "api.ostrelin.app"},
      {"127.0.0.1:47443", true, "0", "127.0.0.1:47443"},
      {"127.0.0.1:47443", true, "65536", "127.0.0.1:47443"},
      {"127.0.0.1:47443", true, "80x", "127.0.0.1:47443"},
      {"127.0.0.1:47443", true, "", "127.0.0.1:47443"},
      {"127.0.0.1:47443", true, "evil.example:443", "127.0.0.1:47443"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run_service_host(c.built, c.loopback, c.port), c.expected) << c.built << " " << (c.port ? c.port : "-");
  }
}

TEST(FollowService, OnlyAddressesOfTheServiceHostFollowIt) {
  const std::string run = "127.0.0.1:50123";
  // The scheme and path stay around the replaced authority, with or without a path or a scheme.
  EXPECT_EQ(follow_service("https://127.0.0.1:47443/json/", "127.0.0.1:47443", run), "https://127.0.0.1:50123/json/");
  EXPECT_EQ(follow_service("https://127.0.0.1:47443", "127.0.0.1:47443", run), "https://127.0.0.1:50123");
  EXPECT_EQ(follow_service("127.0.0.1:47443", "127.0.0.1:47443", run), "127.0.0.1:50123");
  EXPECT_EQ(follow_service("https://ipapi.co/json/", "127.0.0.1:47443", run), "https://ipapi.co/json/");
  // A longer port that merely starts with the built one is another authority and stays.
  EXPECT_EQ(follow_service("https://127.0.0.1:474430/x", "127.0.0.1:47443", run), "https://127.0.0.1:474430/x");
  // Equal built and run hosts return the address as given.
  EXPECT_EQ(follow_service("https://127.0.0.1:47443/json/", "127.0.0.1:47443", "127.0.0.1:47443"),
            "https://127.0.0.1:47443/json/");
}

}  // namespace
}  // namespace shell::context
