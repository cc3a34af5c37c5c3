#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "common/io/paths.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/test_folder.hpp"

namespace {

namespace fs = std::filesystem;

fs::path made(const fs::path& folder, mode_t mode) {
  fs::create_directories(folder);
  ::chmod(folder.c_str(), mode);
  return folder;
}

std::string private_name() { return "com.ostrelin.desktop-" + std::to_string(::geteuid()); }

// The folder whose files this user's programs find each other by: the one a
// variable names when it is the user's own, else a private folder of the
// user's, checked before it is used.
TEST(UserTempDir, TakesTheUsersOwnFolderOrAPrivateOneInsteadOfASharedOne) {
  test::TempFolder root;
  const fs::path own = made(root.path() / "own", 0700);
  const fs::path readable = made(root.path() / "readable", 0755);
  const fs::path shared = made(root.path() / "shared", 01777);
  const fs::path missing = root.path() / "missing";
  const fs::path system_private = fs::path("/tmp") / private_name();
  struct Case {
    const char* name;
    std::optional<std::string> tmpdir;
    std::optional<std::string> runtime;
    fs::path expected;
  };
  const Case cases[] = {
      {"TMPDIR of the user's own", own.string(), std::nullopt, own},
      {"TMPDIR others may read but not write", readable.string(), shared.string(), readable},
      {"TMPDIR shared, the runtime folder is the user's", shared.string(), own.string(), own},
      {"TMPDIR shared, no runtime folder", shared.string(), std::nullopt, shared / private_name()},
      {"only the runtime folder", std::nullopt, own.string(), own},
      {"empty values count as unset", "", "", system_private},
      {"neither set", std::nullopt, std::nullopt, system_private},
      {"only a shared runtime folder", std::nullopt, shared.string(), system_private},
      {"a missing TMPDIR is named as it is", missing.string(), own.string(), missing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
    auto folder = common::paths::user_temp_dir();
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, c.expected);
    if (c.expected.filename() == private_name()) {
      struct stat info {};
      ASSERT_EQ(::lstat(folder->c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, 0700u);
      EXPECT_EQ(info.st_uid, ::geteuid());
    }
  }
}

// What another user or a careless one left where the private folder goes
// is never used.
TEST(UserTempDir, RefusesAPrivateFolderThatIsNotPrivate) {
  test::TempFolder root;
  const fs::path shared = made(root.path() / "shared", 01777);
  const fs::path place = shared / private_name();
  const fs::path elsewhere = made(root.path() / "elsewhere", 0700);
  struct Case {
    const char* name;
    std::function<void()> plant;
    bool needs_root;
  };
  const Case cases[] = {
      {"another user's folder", [&] { (void)::chown(made(place, 0700).c_str(), 4242, 4242); }, true},
      {"open to others", [&] { made(place, 0755); }, false},
      {"a link to a folder of the user's", [&] { fs::create_directory_symlink(elsewhere, place); }, false},
      {"a file", [&] { std::ofstream(place) << "x"; }, false},
  };
  test::ScopedEnv tmpdir("TMPDIR", shared.string());
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && ::geteuid() != 0) continue;
    fs::remove_all(place);
    c.plant();
    auto folder = common::paths::user_temp_dir();
    ASSERT_FALSE(folder) << *folder;
    EXPECT_EQ(folder.error(), "unsafe folder " + place.string() + ": not a private folder of this user");
  }
}

}  // namespace
