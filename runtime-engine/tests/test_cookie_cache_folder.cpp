// The disk cache folder of the cookie export on a profile whose browser's own
// cache folder is not known: made in the user's own temporary folder, never in
// a $TMPDIR that another user holds, after the folders that killed runs left
// there are removed; gone once the export has ended.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <vector>

#include "common/async/runtime.hpp"
#include "common/io/files.hpp"
#include "runtime-engine/cookies/cookies.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/test_folder.hpp"

namespace {

namespace fs = std::filesystem;
namespace cookies = runtime_engine::cookies;

fs::path made(const fs::path& folder) {
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::owner_all);
  return folder;
}

// The id of a process that has ended.
pid_t ended_process() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

cookies::Outcome export_stored(const runtime_engine::BrowserLauncher& launcher, const fs::path& profile) {
  common::Runtime runtime(2, 2);
  std::promise<cookies::Outcome> done;
  runtime.spawn([&]() -> boost::asio::awaitable<void> {
    done.set_value(co_await cookies::export_stored_cookies(launcher, profile));
  });
  return done.get_future().get();
}

TEST(CookieCacheFolder, LiesInTheUsersOwnTemporaryFolderAfterWhatKilledRunsLeft) {
  const bool as_root = ::geteuid() == 0;
  test::TempFolder root;
  const fs::path own = made(root.path() / "own");
  const fs::path runtime = made(root.path() / "runtime");
  const fs::path foreign = made(root.path() / "foreign");
  if (as_root) {
    ASSERT_EQ(::chown(foreign.c_str(), 4242, 4242), 0);
  }
  // The stand-in browser notes the cache folder it was given, and whether it
  // was there, and ends.
  const fs::path noted = root.path() / "noted";
  const fs::path browser = root.path() / "browser";
  ASSERT_TRUE(common::files::write_file(browser,
                                        "#!/bin/sh\nfor a; do case $a in --disk-cache-dir=*) d=${a#*=}; "
                                        "[ -d \"$d\" ] && printf %s \"$d\" > '" +
                                            noted.string() + "';; esac; done\nexit 3\n"));
  fs::permissions(browser, fs::perms::owner_all);
  const runtime_engine::BrowserLauncher launcher(browser);
  const fs::path profile = made(root.path() / "user-data");
  const std::string prefix = "ostrelin-cookie-cache-";
  struct Case {
    const char* name;
    fs::path tmpdir;
    fs::path expected;
    bool needs_root;
  };
  const Case cases[] = {
      {"TMPDIR of the user's own", own, own, false},
      // He could replace the new folder with a link to one of his own.
      {"TMPDIR of another user: passed over for the runtime folder", foreign, runtime, true},
  };
  std::vector<std::string> not_run;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && !as_root) {
      not_run.push_back(c.name);
      continue;
    }
    test::ScopedEnv tmpdir("TMPDIR", c.tmpdir.string());
    test::ScopedEnv runtime_dir("XDG_RUNTIME_DIR", runtime.string());
    const std::vector<fs::path> left = {
        made(c.expected / (prefix + std::to_string(ended_process()) + "-a1b2c3")),
        made(c.expected / (prefix + "d4e5f6")),  // named before names carried the process
    };
    std::vector<fs::path> kept = {made(c.expected / (prefix + std::to_string(::getppid()) + "-g7h8i9"))};
    // A link named as a killed run's folder: neither it nor what it leads to is removed.
    const fs::path target = made(root.path() / "linked");
    ASSERT_TRUE(common::files::write_file(target / "kept", "x"));
    const fs::path link = c.expected / (prefix + std::to_string(ended_process()) + "-m3n4o5");
    fs::create_directory_symlink(target, link);
    if (as_root) {
      kept.push_back(made(c.expected / (prefix + "j0k1l2")));
      ASSERT_EQ(::chown(kept.back().c_str(), 4242, 4242), 0);  // not this user's
    }
    fs::remove(noted);

    auto exported = export_stored(launcher, profile);
    ASSERT_FALSE(exported);
    EXPECT_EQ(exported.error().display(), "failed to sync cookies: headless browser exited with exit status: 3");
    const auto cache = common::files::read_file(noted);
    ASSERT_TRUE(cache) << "the browser was given a cache folder that was there";
    EXPECT_EQ(fs::path(*cache).parent_path(), c.expected);
    EXPECT_TRUE(fs::path(*cache).filename().string().starts_with(prefix)) << *cache;
    EXPECT_FALSE(fs::exists(*cache)) << "removed after the export";
    EXPECT_TRUE(fs::is_empty(foreign));
    for (const auto& folder : left) EXPECT_FALSE(fs::exists(folder)) << folder;
    for (const auto& folder : kept) {
      EXPECT_TRUE(fs::exists(folder)) << folder;
      fs::remove(folder);
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(target / "kept"));
    fs::remove(link);
    fs::remove_all(target);
  }
  if (!not_run.empty()) {
    std::string names;
    for (const auto& name : not_run) names += " \"" + name + "\"";
    GTEST_SKIP() << "needs root to give a folder to another user; rows not run:" << names;
  }
}

}  // namespace
