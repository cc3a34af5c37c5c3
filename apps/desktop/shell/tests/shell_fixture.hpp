// A shell core on a headless application, its data, cache and temporary
// folders in a fresh folder: for commands the one-at-a-time harness cannot
// drive, such as two dispatched side by side or one after the exit.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "apps/desktop/shell/core/shell_core.hpp"
#include "apps/desktop/shell/state/app_state.hpp"
#include "common/async/runtime.hpp"
#include "common/process/child_process.hpp"
#include "tests/support/test_folder.hpp"
#include "window-layer/headless/headless_app.hpp"

namespace test {

// Tests that use this fixture call start_core themselves after SetUp, which gives each test its
// own Config.
class ShellFixture : public ::testing::Test {
 protected:
  // Each variable's old value, or nullopt if it was unset, is saved before being pointed at the
  // temporary folder, so the core started later keeps its data, cache and temporary files there.
  void SetUp() override {
    for (const char* name : kFolderVariables) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      ::setenv(name, temp_.path().c_str(), 1);
    }
  }

  // The runtime is stopped before the variables are restored. A saved nullopt means the variable
  // is unset again rather than left empty.
  void TearDown() override {
    runtime_.stop();
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name, value->c_str(), 1);
      else
        ::unsetenv(name);
    }
  }

  void start_core(shell::Config config) {
    auto core = shell::ShellCore::start(runtime_, app_, std::move(config));
    // A fatal assertion inside this helper returns only from start_core, so core_ stays null if
    // the start failed.
    ASSERT_TRUE(core) << core.error();
    core_ = std::move(*core);
  }

  std::future<shell::Outcome> dispatch(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    // The promise is held by a shared pointer so it lives on inside the callback until the
    // dispatcher answers.
    auto promise = std::make_shared<std::promise<shell::Outcome>>();
    auto answer = promise->get_future();
    core_->dispatcher().dispatch(shell::Invocation{name, std::move(args)},
                                 [promise](shell::Outcome outcome) { promise->set_value(std::move(outcome)); });
    return answer;
  }

  shell::Outcome call(const std::string& name, nlohmann::json args = nlohmann::json::object(),
                      std::chrono::seconds limit = std::chrono::seconds(40)) {
    auto answer = dispatch(name, std::move(args));
    // Throwing instead of blocking forever makes a command that never answers fail the test after
    // the limit, 40 s by default.
    if (answer.wait_for(limit) != std::future_status::ready) throw std::runtime_error(name + " did not answer");
    return answer.get();
  }

  template <class Awaitable>
  auto run(Awaitable work) {
    // use_future plus get() blocks until the coroutine finishes and rethrows any exception it
    // raised.
    return boost::asio::co_spawn(runtime_.io(), std::move(work), boost::asio::use_future).get();
  }

  // Puts an account browser in the registry (a sleeping stand-in process),
  // replacing the account's entry if there is one.
  void add_browser(const std::string& account, const std::string& session, runtime_engine::RuntimeStatus status) {
    // A real child process is needed because the registry entry takes ownership of the spawned
    // child.
    auto child = common::process::ProcessCommand("sleep").arg("60").spawn();
    ASSERT_TRUE(child);
    auto& app_state = core_->states().get<shell::AppState>();
    // Capturing by reference is fine here because run() blocks until the coroutine has finished.
    auto add = [&]() -> boost::asio::awaitable<void> {
      auto request = std::make_shared<browser_protocol::StartAccountRequest>();
      request->headless = true;
      runtime_engine::RuntimeEntry entry{std::move(*child), {}, {}, nullptr, std::nullopt, {}, request, 0, false};
      entry.snapshot.account_id = account;
      entry.snapshot.session_id = session;
      entry.snapshot.status = status;
      co_await app_state.registry.put_account_entry(std::move(entry));
    };
    run(add());
  }

  // These three variables are redirected in SetUp and restored in TearDown.
  static constexpr const char* kFolderVariables[] = {"XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"};
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
  TempFolder temp_;
  common::Runtime runtime_;
  // app_ is declared after temp_ because it is built from temp_.path() and members are initialized
  // in declaration order.
  window_layer::HeadlessApp app_{temp_.path(), nullptr};
  // As the last member, core_ is destroyed first, before the app, runtime and folder it uses.
  std::unique_ptr<shell::ShellCore> core_;
};

}  // namespace test
