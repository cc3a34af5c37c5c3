#include <gtest/gtest.h>

#include <future>

#include "common/async/runtime.hpp"
#include "runtime-engine/registry/registry.hpp"
#include "runtime-engine/tests/request_fixture.hpp"

namespace {

namespace asio = boost::asio;
using namespace runtime_engine;

template <class T>
T run(common::Runtime& runtime, std::function<asio::awaitable<T>()> body) {
  std::promise<T> done;
  runtime.spawn([&]() -> asio::awaitable<void> {
    T value = co_await body();
    done.set_value(std::move(value));
  });
  return done.get_future().get();
}

// How the account's browser stands in the registry.
enum class Browser { none, running, ended, exporting, ephemeral_ended };

struct Fixture {
  common::Runtime runtime{2, 2};
  RuntimeRegistry registry = RuntimeRegistry::with_browser(std::nullopt);

  void add(Browser browser) {
    if (browser == Browser::none) return;
    auto child = ProcessCommand("/bin/sh").arg("-c").arg(browser == Browser::running ? "sleep 30" : "exit 0").spawn();
    ASSERT_TRUE(child.has_value());
    if (browser != Browser::running) {
      ASSERT_TRUE(
          run<bool>(runtime, [&]() -> asio::awaitable<bool> { co_return (co_await child->wait()).has_value(); }));
    }
    auto request = test::account_request("/tmp/unused");
    if (browser == Browser::ephemeral_ended) request.user_data_mode = browser_protocol::UserDataMode::ephemeral;
    RuntimeEntry entry{std::move(*child),
                       RuntimeSnapshot{"acct-1", RuntimeStatus::running, "lease-1", "s1", 7},
                       request.lease,
                       nullptr,
                       std::nullopt,
                       {},
                       std::make_shared<const browser_protocol::StartAccountRequest>(request),
                       0,
                       browser == Browser::exporting};
    run<bool>(runtime, [&]() -> asio::awaitable<bool> {
      co_await registry.put_account_entry(std::move(entry));
      co_return true;
    });
  }

  std::expected<StartingGuard, std::string> claim() {
    return run<std::expected<StartingGuard, std::string>>(runtime,
                                                          [&] { return registry.claim_profile_for_restore("acct-1"); });
  }
  std::expected<void, RuntimeError> export_cookies(browser_protocol::LeaseBinding lease) {
    return run<std::expected<void, RuntimeError>>(runtime,
                                                  [&] { return registry.export_session_cookies("acct-1", lease); });
  }
};

TEST(RestoreGuard, RefusedWhileABrowserMayUseTheProfile) {
  const std::pair<Browser, bool> cases[] = {
      {Browser::none, true}, {Browser::ended, true}, {Browser::running, false}, {Browser::exporting, false}};
  for (const auto& [browser, allowed] : cases) {
    Fixture fixture;
    fixture.add(browser);
    auto claim = fixture.claim();
    EXPECT_EQ(claim.has_value(), allowed) << static_cast<int>(browser);
    if (!claim) {
      EXPECT_EQ(claim.error(), profile_in_use);
    }
  }
}

TEST(RestoreGuard, HoldsTheStartClaimUntilDropped) {
  Fixture fixture;
  {
    auto first = fixture.claim();
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(fixture.registry.claim_start("acct-1"));  // no browser start meanwhile
    EXPECT_FALSE(fixture.claim().has_value());             // nor a second restore
  }
  EXPECT_TRUE(fixture.claim().has_value());
}

TEST(CommitCookieExport, ChecksTheEntryBeforeExporting) {
  const browser_protocol::LeaseBinding lease{"lease-1", "s1", "device-1", 7};
  struct Case {
    Browser browser;
    browser_protocol::LeaseBinding presented;
    std::optional<std::string> display;  // none: success
  };
  const Case cases[] = {
      {Browser::none, lease, "account is not running locally"},
      {Browser::ended,
       {"lease-1", "s1", "device-1", 8},
       "failed to sync cookies: runtime lease does not match active session"},
      {Browser::ephemeral_ended, lease, std::nullopt},
      {Browser::running, lease, "failed to sync cookies: browser is still using the profile"},
      {Browser::exporting, lease, "failed to sync cookies: browser is still using the profile"},
      // Past the checks the export runs, here with no browser configured.
      {Browser::ended, lease, "browser sidecar is not configured"},
  };
  for (const auto& c : cases) {
    Fixture fixture;
    fixture.add(c.browser);
    auto exported = fixture.export_cookies(c.presented);
    EXPECT_EQ(exported.has_value(), !c.display.has_value());
    if (!exported && c.display) {
      EXPECT_EQ(exported.error().display(), *c.display);
    }
    // The export mark never outlives the export.
    if (c.browser == Browser::ended) {
      EXPECT_TRUE(fixture.claim().has_value());
    }
  }
}

}  // namespace
