#include <gtest/gtest.h>

#include <future>

#include "common/async/runtime.hpp"
#include "common/io/files.hpp"
#include "runtime-engine/cookies/cookies.hpp"
#include "runtime-engine/registry/registry.hpp"
#include "runtime-engine/tests/request_fixture.hpp"
#include "tests/support/test_folder.hpp"

namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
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
  explicit Fixture(std::optional<fs::path> browser = std::nullopt)
      : registry(RuntimeRegistry::with_browser(std::move(browser))) {}

  common::Runtime runtime{2, 2};
  RuntimeRegistry registry;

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
  std::optional<RuntimeResult<void>> export_earlier_run(const fs::path& profile) {
    return run<std::optional<RuntimeResult<void>>>(
        runtime, [&] { return registry.export_cookies_of_earlier_run("acct-1", profile.string()); });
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

// A commit while no browser uses the profile: the cookie databases go into
// the snapshot exactly when a browser started on the profile since its last
// restore or commit left them other than the snapshot last wrote or read.
// The stand-in browser notes its arguments and ends, so an export that ran
// fails with its exit.
TEST(CommitCookieExport, ExportsDatabasesNewerThanTheSnapshotWhenNoBrowserIsLeft) {
  enum class Holder { none, start_under_way, this_runs_browser };
  struct Case {
    const char* name;
    std::optional<std::string> databases;  // Default/Network/Cookies; none: no database
    std::optional<std::string> recorded;   // the databases the state file records; none: no state file
    std::string sync_state;
    Holder holder;
    bool import_marked;  // an import of the snapshot was under way when the run ended
    bool exported;
  };
  const Case cases[] = {
      {"changed since the snapshot was written or read", "new", "old", "dirty", Holder::none, false, true},
      {"never recorded", "new", std::nullopt, "dirty", Holder::none, false, true},
      {"as the snapshot last wrote or read them", "same", "same", "dirty", Holder::none, false, false},
      {"no database", std::nullopt, "old", "dirty", Holder::none, false, false},
      {"brought by a restore, no browser since", "new", "old", "4", Holder::none, false, false},
      {"no sync state: never started here", "new", "old", "", Holder::none, false, false},
      {"a start of the account under way", "new", "old", "dirty", Holder::start_under_way, false, false},
      {"this run's browser of the account", "new", "old", "dirty", Holder::this_runs_browser, false, false},
      {"an import cut off in them: part of the snapshot", "partial", "old", "dirty", Holder::none, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder temp;
    const fs::path profile = temp.path() / "user-data";
    const fs::path database = profile / "Default/Network/Cookies";
    fs::create_directories(database.parent_path());
    const fs::path browser = temp.path() / "browser";
    const fs::path arguments = temp.path() / "arguments";
    const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + arguments.string() + "'\nexit 3\n";
    ASSERT_TRUE(common::files::write_file(browser, script));
    fs::permissions(browser, fs::perms::owner_all);
    if (c.recorded) {
      ASSERT_TRUE(common::files::write_file(database, *c.recorded));
      ASSERT_TRUE(cookies::write_state(profile));
    }
    fs::remove(database);
    if (c.databases) {
      ASSERT_TRUE(common::files::write_file(database, *c.databases));
    }
    if (!c.sync_state.empty()) {
      ASSERT_TRUE(common::files::write_file(temp.path() / ".user-data-sync-state", c.sync_state));
    }
    if (c.import_marked) {
      ASSERT_TRUE(common::files::write_file(temp.path() / ".user-data-cookie-import", ""));
    }
    Fixture fixture(browser);
    if (c.holder == Holder::start_under_way) {
      ASSERT_TRUE(fixture.registry.claim_start("acct-1"));
    }
    if (c.holder == Holder::this_runs_browser) fixture.add(Browser::ended);

    auto exported = fixture.export_earlier_run(profile);
    ASSERT_EQ(exported.has_value(), c.exported);
    EXPECT_EQ(fs::exists(arguments), c.exported) << "a cookie session ran";
    if (!c.exported) continue;
    ASSERT_FALSE(*exported);
    EXPECT_EQ(exported->error().display(), "failed to sync cookies: headless browser exited with exit status: 3");
    // The session ran on the profile with a disk cache of its own, gone since.
    const std::string lines = *common::files::read_file(arguments);
    EXPECT_NE(lines.find("--user-data-dir=" + profile.string() + "\n"), std::string::npos) << lines;
    const auto cache = lines.find("--disk-cache-dir=");
    ASSERT_NE(cache, std::string::npos) << lines;
    const auto begin = cache + std::string_view("--disk-cache-dir=").size();
    const fs::path folder = lines.substr(begin, lines.find('\n', begin) - begin);
    EXPECT_TRUE(folder.filename().string().starts_with("ostrelin-cookie-cache-")) << folder;
    EXPECT_FALSE(fs::exists(folder)) << folder;
  }
}

}  // namespace
