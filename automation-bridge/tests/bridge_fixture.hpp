// A started bridge on its own runtime and temporary folder, with short waits,
// and helpers to pair test clients with it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "automation-bridge/lib/bridge.hpp"
#include "automation-bridge/lib/extension_origin.hpp"
#include "automation-bridge/tests/line_client.hpp"
#include "common/async/runtime.hpp"
#include "tests/support/test_folder.hpp"
#include "tests/support/wait_until.hpp"

namespace test {

namespace asio = boost::asio;
using automation_bridge::Bridge;
using automation_bridge::Json;

// Runs a coroutine on the runtime and waits for its value.
template <class Awaitable>
auto run(common::Runtime& runtime, Awaitable awaitable) {
  return asio::co_spawn(runtime.io(), std::move(awaitable), asio::use_future).get();
}

// Polls `condition` for up to five seconds.
template <class Condition>
bool eventually(Condition condition) {
  return test_support::wait_until(condition, std::chrono::seconds(5), std::chrono::milliseconds(5));
}

inline std::string hello_line(const std::string& nonce, const std::string& origin) {
  return Json{{"kind", "hello"}, {"nonce", nonce}, {"origin", origin}}.dump();
}

class BridgeTest : public ::testing::Test {
 protected:
  automation_bridge::Settings settings() {
    automation_bridge::Settings s;
    s.discovery_path = folder.path() / "ostrelin-automation-bridge.json";
    s.result_wait = std::chrono::milliseconds(2000);  // short, yet ample for a loaded machine
    // A client's hello may come long after its connection on a loaded
    // machine; the silent client's case has a short wait of its own.
    s.hello_wait = std::chrono::seconds(10);
    s.refusal_report_interval = std::chrono::milliseconds(1);
    s.pairing_checks = 5;
    s.pairing_interval = std::chrono::milliseconds(20);
    return s;
  }

  void SetUp() override {
    auto started = run(runtime, Bridge::start_with_settings(runtime, settings()));
    ASSERT_TRUE(started) << started.error().message();
    bridge = std::make_unique<Bridge>(*started);
  }

  // Replaces the bridge with one started with `changed` settings.
  void use_bridge(automation_bridge::Settings changed) {
    changed.discovery_path = folder.path() / "replacement.json";
    auto replacement = run(runtime, Bridge::start_with_settings(runtime, changed));
    ASSERT_TRUE(replacement) << replacement.error().message();
    bridge = std::make_unique<Bridge>(*replacement);
  }

  // Replaces the bridge with one that waits for a result as long as the
  // product does (for commands whose lines take a while on a busy machine).
  void use_patient_bridge() {
    auto patient_settings = settings();
    patient_settings.result_wait = automation_bridge::Settings{}.result_wait;
    use_bridge(patient_settings);
  }

  std::string prepare(const std::string& session) {
    auto nonce = run(runtime, bridge->prepare(session));
    EXPECT_TRUE(nonce);
    return nonce.value_or("");
  }

  // A client paired with `session`, receiving through a buffer of
  // `receive_buffer` bytes (the system's own when 0); the "paired" line
  // already read.
  std::unique_ptr<LineClient> paired_client(const std::string& session, int receive_buffer = 0) {
    auto client = std::make_unique<LineClient>(bridge->port(), 5, receive_buffer);
    client->send_line(hello_line(prepare(session), automation_bridge::extension_origin()));
    auto paired = client->read_line();
    EXPECT_TRUE(paired && paired->find("\"paired\"") != std::string::npos);
    return client;
  }

  // Starts `execute` without waiting for it.
  std::future<std::expected<Json, std::string>> start_execute(const std::string& session, const std::string& command,
                                                              Json node) {
    return asio::co_spawn(runtime.io(), bridge->execute(session, command, std::move(node), "2026-01-01T00:00:00Z"),
                          asio::use_future);
  }

  common::Runtime runtime{2, 2};
  TempFolder folder;
  std::unique_ptr<Bridge> bridge;
};

}  // namespace test
