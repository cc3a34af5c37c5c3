#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/io/folder_check.hpp"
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

// The rows of a table that need root, named when the test runs without it.
std::string rows_not_run(const std::vector<std::string>& names) {
  std::string text = "needs root to give a folder to another user; rows not run:";
  for (const auto& name : names) text += " \"" + name + "\"";
  return text;
}

std::string private_name() { return "com.ostrelin.desktop-" + std::to_string(::geteuid()); }

void expect_private(const fs::path& folder) {
  struct stat info {};
  ASSERT_EQ(::lstat(folder.c_str(), &info), 0) << folder;
  EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder;
  EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
  EXPECT_EQ(info.st_uid, ::geteuid()) << folder;
}

// The data folder: the XDG variable when it names an absolute path, else
// below $HOME; without a usable $HOME, what is wrong with it.
TEST(AppDataDir, FollowsTheVariableElseTheHome) {
  const std::string no_home = "error: unable to resolve the home directory: ";
  struct Case {
    const char* name;
    std::optional<std::string> data_home;
    std::optional<std::string> home;
    std::string expected;  // the folder, or "error: " and the error
  };
  const Case cases[] = {
      {"the variable", "/data", "/home/u", "/data/com.ostrelin.desktop"},
      {"a relative variable", "data", "/home/u", "/home/u/.local/share/com.ostrelin.desktop"},
      {"no variable", std::nullopt, "/home/u", "/home/u/.local/share/com.ostrelin.desktop"},
      {"no HOME", std::nullopt, std::nullopt, no_home + "HOME is not set"},
      {"an empty HOME", "", "", no_home + "HOME is not set"},
      {"a relative HOME", std::nullopt, "home/u", no_home + "$HOME home/u is not an absolute path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScopedEnv data_home("XDG_DATA_HOME", c.data_home);
    test::ScopedEnv home("HOME", c.home);
    auto folder = common::paths::app_data_dir();
    EXPECT_EQ(folder ? folder->string() : "error: " + folder.error(), c.expected);
  }
}

// The folder whose files this user's programs find each other by: the one a
// variable names when it is the user's own, else a private folder of the
// user's, checked before it is used. A variable that names a missing folder,
// a relative path, or a folder that is not the user's own or private is
// passed over, and said so; so is one that leads through a link another user
// can repoint (his own, or one in his folder), whatever it leads to.
TEST(UserTempDir, TakesTheUsersOwnFolderOrAPrivateOneInsteadOfASharedOne) {
  test::TempFolder root;
  const fs::path own = made(root.path() / "own", 0700);
  made(own / "run", 0700);
  const fs::path readable = made(root.path() / "readable", 0755);
  const fs::path shared = made(root.path() / "shared", 01777);
  const fs::path missing = root.path() / "missing";
  const fs::path open = made(root.path() / "open", 0777);
  const fs::path linked = root.path() / "linked";
  fs::create_directory_symlink(own, linked);
  const fs::path up = made(root.path() / "inner", 0755) / "up";
  fs::create_directory_symlink("../own", up);
  const fs::path system_private = fs::path("/tmp") / private_name();
  const fs::path foreign = made(root.path() / "foreign", 0755);
  const fs::path in_foreign = foreign / "link";  // in his folder
  fs::create_directory_symlink(own, in_foreign);
  const fs::path theirs = shared / "link";  // his own in a sticky folder
  fs::create_directory_symlink(own, theirs);
  const bool as_root =
      ::geteuid() == 0 && ::chown(foreign.c_str(), 4242, 4242) == 0 && ::lchown(theirs.c_str(), 4242, 4242) == 0;
  const std::string lies_in = " lies in " + foreign.string() + ", which belongs to uid 4242";
  const std::string leads = " leads through the link " + theirs.string() + ", which belongs to uid 4242";
  struct Case {
    const char* name;
    std::optional<std::string> tmpdir;
    std::optional<std::string> runtime;
    fs::path expected;
    std::vector<std::string> passed_over;
    bool needs_root = false;
  };
  const Case cases[] = {
      {"TMPDIR of the user's own", own.string(), std::nullopt, own, {}},
      {"TMPDIR a link to the user's own folder", linked.string(), std::nullopt, linked, {}},
      {"TMPDIR a link up and over to it", up.string(), std::nullopt, up, {}},
      {"TMPDIR others may read but not write", readable.string(), shared.string(), readable, {}},
      {"TMPDIR shared, the runtime folder is the user's", shared.string(), own.string(), own, {}},
      {"TMPDIR shared, no runtime folder", shared.string(), std::nullopt, shared / private_name(), {}},
      {"only the runtime folder", std::nullopt, own.string(), own, {}},
      {"empty values count as unset", "", "", system_private, {}},
      {"neither set", std::nullopt, std::nullopt, system_private, {}},
      {"a missing TMPDIR", missing.string(), own.string(), own, {"$TMPDIR " + missing.string() + " does not exist"}},
      {"a relative TMPDIR", "tmp", own.string(), own, {"$TMPDIR tmp is not an absolute path"}},
      {"a TMPDIR others may write into",
       open.string(),
       own.string(),
       own,
       {"$TMPDIR " + open.string() + " is open to other users (mode 0777)"}},
      {"a relative runtime folder",
       shared.string(),
       "run",
       shared / private_name(),
       {"$XDG_RUNTIME_DIR run is not an absolute path"}},
      {"a shared runtime folder",
       shared.string(),
       shared.string(),
       shared / private_name(),
       {"$XDG_RUNTIME_DIR " + shared.string() + " is open to other users (mode 1777)"}},
      {"a runtime folder others may read",
       std::nullopt,
       readable.string(),
       system_private,
       {"$XDG_RUNTIME_DIR " + readable.string() + " is open to other users (mode 0755)"}},
      {"a runtime folder that is gone",
       shared.string(),
       missing.string(),
       shared / private_name(),
       {"$XDG_RUNTIME_DIR " + missing.string() + " does not exist"}},
      {"a runtime folder that is a link",
       shared.string(),
       linked.string(),
       shared / private_name(),
       {"$XDG_RUNTIME_DIR " + linked.string() + " is a link"}},
      {"TMPDIR a link in another user's folder",
       in_foreign.string(),
       own.string(),
       own,
       {"$TMPDIR " + in_foreign.string() + lies_in},
       true},
      {"TMPDIR another user's link", theirs.string(), own.string(), own, {"$TMPDIR " + theirs.string() + leads}, true},
      {"a runtime folder below a link in another user's folder",
       shared.string(),
       (in_foreign / "run").string(),
       shared / private_name(),
       {"$XDG_RUNTIME_DIR " + (in_foreign / "run").string() + lies_in},
       true},
      {"a runtime folder below another user's link",
       shared.string(),
       (theirs / "run").string(),
       shared / private_name(),
       {"$XDG_RUNTIME_DIR " + (theirs / "run").string() + leads},
       true},
  };
  std::vector<std::string> not_run;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && !as_root) {
      not_run.push_back(c.name);
      continue;
    }
    test::ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
    auto folder = common::paths::user_temp_dir();
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(folder->path, c.expected);
    EXPECT_EQ(folder->passed_over, c.passed_over);
    if (c.expected.filename() == private_name()) expect_private(folder->path);
  }
  if (!not_run.empty()) GTEST_SKIP() << rows_not_run(not_run);
}

// Another user's runtime folder (after `su` without `-`) is never used, for
// the socket, the lock or the discovery file.
TEST(UserRuntimeDir, PassesOverAnotherUsersRuntimeFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  test::TempFolder root;
  const fs::path shared = made(root.path() / "shared", 01777);
  const fs::path foreign = made(root.path() / "foreign", 0700);
  ASSERT_EQ(::chown(foreign.c_str(), 4242, 4242), 0);
  test::ScopedEnv tmpdir("TMPDIR", shared.string());
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", foreign.string());
  auto folder = common::paths::user_runtime_dir();
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(folder->path, shared / private_name());
  EXPECT_EQ(folder->why(), "$XDG_RUNTIME_DIR " + foreign.string() + " belongs to uid 4242");
}

// What another user or a careless one left at the private name in the shared
// temporary folder is never used: the private folder below the user's own
// cache folder is, and the reason is given.
TEST(UserRuntimeDir, ANameTakenInTheSharedFolderIsPassedOverForOneInTheHome) {
  test::TempFolder root;
  const fs::path shared = made(root.path() / "shared", 01777);
  const fs::path place = shared / private_name();
  const fs::path elsewhere = made(root.path() / "elsewhere", 0700);
  const fs::path cache = root.path() / "cache";
  const fs::path in_home = cache / "com.ostrelin.desktop" / "run";
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string fault;
    bool needs_root;
  };
  const Case cases[] = {
      {"another user's folder", [&] { (void)::chown(made(place, 0700).c_str(), 4242, 4242); }, "belongs to uid 4242",
       true},
      {"open to others", [&] { made(place, 0755); }, "is open to other users (mode 0755)", false},
      {"a link to a folder of the user's", [&] { fs::create_directory_symlink(elsewhere, place); }, "is a link", false},
      {"a file", [&] { std::ofstream(place) << "x"; }, "is not a folder", false},
  };
  test::ScopedEnv tmpdir("TMPDIR", shared.string());
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  test::ScopedEnv cache_home("XDG_CACHE_HOME", cache.string());
  std::vector<std::string> not_run;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && ::geteuid() != 0) {
      not_run.push_back(c.name);
      continue;
    }
    fs::remove_all(place);
    fs::remove_all(cache);
    c.plant();
    for (auto find : {common::paths::user_runtime_dir, common::paths::user_temp_dir}) {
      auto folder = find();
      ASSERT_TRUE(folder) << folder.error();
      EXPECT_EQ(folder->path, in_home);
      EXPECT_EQ(folder->why(), place.string() + " " + c.fault);
      expect_private(in_home);
    }
  }

  // A temporary folder another user owns, or where anyone may rename what
  // the user made: no private folder of the user's is made there.
  fs::remove_all(place);
  fs::remove_all(cache);
  const fs::path open = made(root.path() / "open", 0777);
  const fs::path foreign = made(root.path() / "foreign", 01777);
  struct Temp {
    fs::path folder;
    std::string fault;
    bool needs_root;
  };
  const Temp temps[] = {
      {open, "$TMPDIR " + open.string() + " is open to other users (mode 0777)", false},
      {foreign, foreign.string() + " belongs to uid 4242", true},
  };
  for (const auto& t : temps) {
    SCOPED_TRACE(t.folder.string());
    if (t.needs_root && (::geteuid() != 0 || ::chown(t.folder.c_str(), 4242, 4242) != 0)) continue;
    test::ScopedEnv temp("TMPDIR", t.folder.string());
    auto folder = common::paths::user_temp_dir();
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(folder->path, in_home);
    EXPECT_EQ(folder->why(), t.fault);
    EXPECT_FALSE(fs::exists(t.folder / private_name()));
  }

  // No private folder anywhere: the error names each one tried.
  fs::remove_all(place);
  fs::remove_all(cache);
  std::ofstream(place) << "x";
  fs::create_directories(in_home.parent_path());
  std::ofstream(in_home) << "x";
  auto none = common::paths::user_runtime_dir();
  ASSERT_FALSE(none) << none->path;
  EXPECT_EQ(none.error(), "no private folder for this user: " + place.string() + " is not a folder; " +
                              in_home.string() + " is not a folder");
  if (!not_run.empty()) GTEST_SKIP() << rows_not_run(not_run);
}

// A private folder counts only on a path where no other user can rename
// anything: one who may rename a folder above it can put a folder of his own
// at its name between the check and the use.
TEST(UserRuntimeDir, AFolderBelowOneOthersMayRenameInIsPassedOver) {
  test::TempFolder root;
  const fs::path shared = made(root.path() / "shared", 01777);
  const fs::path open = made(root.path() / "open", 0777);
  const fs::path foreign = made(root.path() / "foreign", 0755);
  const fs::path own = made(root.path() / "own", 0700);
  made(own / "run", 0700);
  const fs::path linked = root.path() / "linked";
  fs::create_directory_symlink(own, linked);
  const bool as_root = ::geteuid() == 0 && ::chown(foreign.c_str(), 4242, 4242) == 0;
  struct Case {
    const char* name;
    fs::path runtime;
    std::string fault;  // none: the runtime folder is taken
    bool needs_root;
  };
  const Case cases[] = {
      {"below a folder anyone may rename in", made(open / "run", 0700),
       "lies in " + open.string() + ", which lets other users rename what it holds (mode 0777)", false},
      {"below another user's folder", made(foreign / "run", 0700),
       "lies in " + foreign.string() + ", which belongs to uid 4242", true},
      {"below a sticky folder", made(shared / "run", 0700), "", false},
      {"below a link to the user's own folder", linked / "run", "", false},
  };
  test::ScopedEnv tmpdir("TMPDIR", shared.string());
  std::vector<std::string> not_run;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && !as_root) {
      not_run.push_back(c.name);
      continue;
    }
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime.string());
    auto folder = common::paths::user_runtime_dir();
    ASSERT_TRUE(folder) << folder.error();
    if (c.fault.empty()) {
      EXPECT_EQ(folder->path, c.runtime);
      EXPECT_EQ(folder->why(), "");
    } else {
      EXPECT_EQ(folder->path, shared / private_name());
      EXPECT_EQ(folder->why(), "$XDG_RUNTIME_DIR " + c.runtime.string() + " " + c.fault);
    }
  }

  // The cache folder in a folder anyone may rename in: no private folder
  // there either, and the error says why.
  const fs::path place = shared / private_name();
  fs::remove_all(place);
  std::ofstream(place) << "x";
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  test::ScopedEnv cache_home("XDG_CACHE_HOME", (open / "cache").string());
  auto none = common::paths::user_runtime_dir();
  ASSERT_FALSE(none) << none->path;
  EXPECT_EQ(none.error(), "no private folder for this user: " + place.string() + " is not a folder; " +
                              (open / "cache" / "com.ostrelin.desktop" / "run").string() + " lies in " + open.string() +
                              ", which lets other users rename what it holds (mode 0777)");
  if (!not_run.empty()) GTEST_SKIP() << rows_not_run(not_run);
}

// The folder is used as it was checked: a folder put at its name afterwards
// gets nothing.
TEST(UserRuntimeDir, TheFolderIsUsedAsChecked) {
  test::TempFolder root;
  const fs::path runtime = made(root.path() / "run", 0700);
  test::ScopedEnv variable("XDG_RUNTIME_DIR", runtime.string());
  auto folder = common::paths::user_runtime_dir();
  ASSERT_TRUE(folder) << folder.error();
  fs::rename(runtime, root.path() / "checked");
  made(runtime, 0700);
  std::ofstream(common::paths::through(folder->handle, "file")) << "x";
  EXPECT_TRUE(fs::exists(root.path() / "checked" / "file"));
  EXPECT_FALSE(fs::exists(runtime / "file"));
}

}  // namespace
