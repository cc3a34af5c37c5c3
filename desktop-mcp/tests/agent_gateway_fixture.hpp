// A started agent gateway in a fresh folder, on its own runtime, with a helper to
// run a coroutine to completion from the test thread.
#pragma once

#include <optional>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "common/async/runtime.hpp"
#include "desktop-mcp/lib/server.hpp"
#include "tests/support/test_folder.hpp"

namespace desktop_mcp::test_support {

inline const Identity kAlice{"u-alice", "org-1"};
inline const Identity kBob{"u-bob", "org-1"};
inline constexpr const char* kAliceToken = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";

template <class T>
T run(common::Runtime& runtime, asio::awaitable<T> task) {
  return asio::co_spawn(runtime.io(), std::move(task), asio::use_future).get();
}

// Starts a gateway on `path`; the error text when it does not start.
inline std::expected<Server, std::string> start(common::Runtime& runtime, std::filesystem::path path,
                                                Timings timings = {}) {
  std::string error;
  auto task = [&]() -> asio::awaitable<std::optional<Server>> {
    auto started = co_await Server::start(runtime, path, timings);
    if (!started) {
      error = started.error();
      co_return std::nullopt;
    }
    co_return std::move(*started);
  };
  auto server = run(runtime, task());
  if (!server) return std::unexpected(error);
  return std::move(*server);
}

}  // namespace desktop_mcp::test_support
