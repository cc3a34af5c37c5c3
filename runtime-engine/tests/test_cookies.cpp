// The cookie snapshot: the DevTools parameter of stored cookies, private
// writes, the store digest and state file, and a round trip of two cookies
// through Debian's headless Chromium.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

#include "common/async/runtime.hpp"
#include "common/io/files.hpp"
#include "runtime-engine/browser/process_table.hpp"
#include "runtime-engine/cookies/cookies.hpp"
#include "runtime-engine/tests/request_fixture.hpp"
#include "tests/support/test_folder.hpp"
#include "tests/support/wait_until.hpp"

namespace {

namespace fs = std::filesystem;
namespace cookies = runtime_engine::cookies;
using nlohmann::json;

TEST(CookieParam, KeepsTheSettableMembersAndSkipsWhatCannotBeSet) {
  const json full = {{"name", "a"},       {"value", "1"},         {"domain", "example.test"},
                     {"path", "/"},       {"secure", true},       {"httpOnly", false},
                     {"sameSite", "Lax"}, {"priority", "Medium"}, {"sourceScheme", "Secure"},
                     {"sourcePort", 443}, {"expires", 1.9e9},     {"size", 2},
                     {"session", false}};
  json expected = full;
  expected.erase("size");
  expected.erase("session");
  EXPECT_EQ(cookies::cookie_param(full), expected);

  json session = full;
  session["session"] = true;
  json without_expiry = expected;
  without_expiry.erase("expires");
  EXPECT_EQ(cookies::cookie_param(session), without_expiry);

  for (const json& skipped : {json::array(), json({{"name", "a"}}), json({{"name", "a"}, {"domain", 5}}),
                              json({{"name", "a"}, {"domain", "d"}, {"partitionKeyOpaque", true}})}) {
    EXPECT_FALSE(cookies::cookie_param(skipped).has_value()) << skipped.dump();
  }
  EXPECT_TRUE(cookies::cookie_param({{"name", "a"}, {"domain", "d"}, {"partitionKeyOpaque", false}}).has_value());
}

TEST(CookieFiles, StateFileFollowsTheCookieDatabases) {
  test::TempFolder temp;
  const auto profile = temp.path() / "user-data";
  const auto state = temp.path() / ".user-data-cookie-state";
  fs::create_directories(profile / "Default/Network");
  EXPECT_FALSE(cookies::store_digest(profile).has_value());
  ASSERT_TRUE(common::files::write_file(state, "stale"));
  ASSERT_TRUE(cookies::write_state(profile));
  EXPECT_FALSE(fs::exists(state)) << "no database, no state file";

  ASSERT_TRUE(common::files::write_file(profile / "Default/Network/Cookies", "db"));
  auto digest = cookies::store_digest(profile);
  ASSERT_TRUE(digest);
  EXPECT_TRUE(digest->starts_with("sha256:"));
  EXPECT_EQ(digest->size(), 7u + 64u);
  EXPECT_FALSE(cookies::store_written_here(profile));
  ASSERT_TRUE(cookies::write_state(profile));
  EXPECT_TRUE(cookies::store_written_here(profile));
  EXPECT_EQ(*common::files::read_file(state), *digest);

  ASSERT_TRUE(common::files::write_file(state, *digest + "\n"));
  EXPECT_FALSE(cookies::store_written_here(profile)) << "a line feed never matches";
  ASSERT_TRUE(common::files::write_file(profile / "Default/Cookies", "db"));
  EXPECT_NE(cookies::store_digest(profile), digest) << "both databases enter the digest";
  EXPECT_EQ(cookies::write_state(fs::path("user-data")).error().detail, "profile has no parent directory");

  // Databases under the import mark are what a cut-off import left: they are
  // not kept as the local store, so the next start imports the snapshot again.
  const auto mark = temp.path() / ".user-data-cookie-import";
  ASSERT_TRUE(common::files::write_file(mark, ""));
  ASSERT_TRUE(cookies::keep_local_store(profile));
  EXPECT_FALSE(cookies::store_written_here(profile));
  fs::remove(mark);
  ASSERT_TRUE(cookies::keep_local_store(profile));
  EXPECT_TRUE(cookies::store_written_here(profile));
}

template <class T>
T run(common::Runtime& runtime, boost::asio::awaitable<T> task) {
  std::promise<T> result;
  runtime.spawn([&]() -> boost::asio::awaitable<void> {
    T value = co_await std::move(task);
    result.set_value(std::move(value));
  });
  return result.get_future().get();
}

// A browser that does not serve its debugging channel fails the import (so
// the next start tries again), although the import's own calls count every
// refusal of the browser as success. While the session runs the databases are
// gone and the import mark stands (on disk before they went); once the import
// has ended the mark is cleared, also one a cut-off import left.
TEST(CookieSnapshot, ABrowserThatNeverAnswersFailsTheSession) {
  struct Case {
    const char* name;
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"ends at once", "exit 3", "failed to sync cookies: headless browser exited with exit status: 3"},
      {"closes the channel and stays", "exec 3<&- 4>&-\nexec sleep 30",
       "failed to sync cookies: debugging connection: browser closed the debugging connection"},
  };
  common::Runtime runtime(2, 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder temp;
    auto request = test::account_request(temp.path());
    const fs::path profile = request.user_data_path;
    fs::create_directories(profile);
    ASSERT_TRUE(common::files::write_file(profile / "ostrelin-cookies.json", R"({"cookies":[],"version":1})"));
    fs::create_directories(profile / "Default/Network");
    ASSERT_TRUE(common::files::write_file(profile / "Default/Network/Cookies", "db"));
    const fs::path mark = temp.path() / ".user-data-cookie-import";
    const fs::path seen = temp.path() / "seen";
    const fs::path browser = temp.path() / "browser";
    ASSERT_TRUE(common::files::write_file(browser, "#!/bin/sh\n[ -e '" + mark.string() + "' ] && [ ! -e '" +
                                                       profile.string() + "/Default/Network/Cookies' ] && : > '" +
                                                       seen.string() + "'\n" + c.script + "\n"));
    fs::permissions(browser, fs::perms::owner_all);
    runtime_engine::BrowserLauncher launcher(browser);
    auto imported = run(runtime, cookies::import(launcher, request));
    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error().display(), c.error);
    EXPECT_TRUE(fs::exists(seen)) << "the session ran under the mark, without the databases";
    EXPECT_FALSE(fs::exists(mark));

    // A mark that a cut-off import left goes with the next start's import,
    // even when that one has nothing to import.
    ASSERT_TRUE(common::files::write_file(mark, ""));
    fs::remove(profile / "ostrelin-cookies.json");
    ASSERT_TRUE(run(runtime, cookies::import(launcher, request)));
    EXPECT_FALSE(fs::exists(mark));
  }
}

// A browser that quits may leave helpers of its process group behind, still
// writing into the profile: the session ends them before it answers.
TEST(CookieSnapshot, TheSessionEndsTheHelpersItsBrowserLeaves) {
  test::TempFolder temp;
  auto request = test::account_request(temp.path());
  const fs::path profile = request.user_data_path;
  fs::create_directories(profile);
  ASSERT_TRUE(common::files::write_file(profile / "ostrelin-cookies.json", R"({"cookies":[],"version":1})"));
  const fs::path helper_pid = temp.path() / "helper.pid";
  const fs::path browser = temp.path() / "browser";
  // It leaves a helper that writes into the profile, then fails the session.
  const std::string script = "#!/bin/sh\n(exec 3<&- 4>&-; while :; do : > '" + profile.string() +
                             "/helper-wrote'; sleep 1; done) &\necho $! > '" + helper_pid.string() + "'\nexit 3\n";
  ASSERT_TRUE(common::files::write_file(browser, script));
  fs::permissions(browser, fs::perms::owner_all);
  runtime_engine::BrowserLauncher launcher(browser);
  common::Runtime runtime(2, 2);
  auto imported = run(runtime, cookies::import(launcher, request));
  ASSERT_FALSE(imported);
  auto text = common::files::read_file(helper_pid);
  ASSERT_TRUE(text);
  const pid_t helper = std::stoi(*text);
  // Ended here should the session have left it.
  struct EndHelper {
    pid_t pid;
    pid_t group;
    ~EndHelper() {
      if (runtime_engine::process_runs(pid) && group > 0 && group != ::getpgrp()) ::kill(-group, SIGKILL);
    }
  } end_helper{helper, ::getpgid(helper)};
  EXPECT_TRUE(test_support::wait_until([&] { return !runtime_engine::process_runs(helper); }, std::chrono::seconds(30)))
      << "the helper still runs";
}

TEST(CookieSnapshot, TwoCookiesImportedIntoAFreshProfileComeBackOnExport) {
  if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "no /usr/bin/chromium";
  test::TempFolder temp;
  auto request = test::account_request(temp.path());
  const fs::path profile = request.user_data_path;
  fs::create_directories(profile);
  const json stored = {{"cookies",
                        {{{"name", "first"},
                          {"value", "one"},
                          {"domain", "example.test"},
                          {"path", "/"},
                          {"expires", 4102444800},
                          {"session", false},
                          {"secure", false},
                          {"httpOnly", false}},
                         {{"name", "second"},
                          {"value", "two"},
                          {"domain", ".example.test"},
                          {"path", "/app"},
                          {"expires", 4102444800},
                          {"session", false},
                          {"secure", true},
                          {"httpOnly", true},
                          {"sameSite", "Strict"}}}},
                       {"version", 1}};
  ASSERT_TRUE(common::files::write_file(profile / "ostrelin-cookies.json", stored.dump()));

  runtime_engine::BrowserLauncher launcher(fs::path(OSTRELIN_SOURCE_DIR) / "tests/browser-wrapper/chromium");
  common::Runtime runtime(2, 2);
  auto imported = run(runtime, cookies::import(launcher, request));
  ASSERT_TRUE(imported) << imported.error().display();
  EXPECT_TRUE(cookies::store_written_here(profile));
  EXPECT_FALSE(fs::exists(profile / "DevToolsActivePort")) << "the session has no debugging port";

  fs::remove(profile / "ostrelin-cookies.json");
  auto exported = run(runtime, cookies::export_cookies(launcher, request));
  ASSERT_TRUE(exported) << exported.error().display();
  auto document = json::parse(*common::files::read_file(profile / "ostrelin-cookies.json"));
  EXPECT_EQ(document["version"], 1);
  std::map<std::string, std::string> found;
  for (const auto& cookie : document["cookies"])
    found[cookie["name"]] = cookie["value"].get<std::string>() + "@" + cookie["domain"].get<std::string>() +
                            cookie["path"].get<std::string>();
  EXPECT_EQ(found,
            (std::map<std::string, std::string>{{"first", "one@example.test/"}, {"second", "two@.example.test/app"}}));
  EXPECT_TRUE(cookies::store_written_here(profile));
  struct stat info {};
  ASSERT_EQ(::stat((profile / "ostrelin-cookies.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);
}

}  // namespace
