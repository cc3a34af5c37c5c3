/*
 * Tests the start-up helpers: reaping stale ephemeral session folders, handing the automation
 * extension and native host to the browser launcher, and choosing the browser executable. Each
 * test works inside its own temporary folder. The browser test changes the process environment and
 * puts the old value back at the end.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "apps/desktop/shell/core/runtime_setup.hpp"
#include "tests/support/test_folder.hpp"

namespace {

namespace fs = std::filesystem;

// Owner record that reaping treats as stale, so its session folder is removed. The same record
// with runtime 1 keeps its folder in the first test.
const std::string kStaleOwner = R"({"runtime":2147483647,"browser":null})";

// Creates any missing parent folders first, so a nested path is written in one call; an existing
// file is truncated.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// Accounts a and c hold stale sessions, and a also holds a live one. Account b has a file where
// its sessions folder belongs. A plain file and a symlinked folder sit among the accounts, and the
// standalone folder holds one stale session.
TEST(StartupReaping, EveryAccountAndTheStandaloneFolder) {
  test::TempFolder temp;
  const auto data = temp.path() / "data";
  write(data / "accounts" / "a" / "ephemeral-sessions" / "old" / ".ostrelin-ephemeral.json", kStaleOwner);
  write(data / "accounts" / "a" / "ephemeral-sessions" / "live" / ".ostrelin-ephemeral.json",
        R"({"runtime":1,"browser":null})");
  write(data / "accounts" / "b" / "ephemeral-sessions", "a file where a folder belongs");
  write(data / "accounts" / "c" / "ephemeral-sessions" / "old" / ".ostrelin-ephemeral.json", kStaleOwner);
  write(data / "accounts" / "plain-file", "x");
  // A link among the accounts counts as no folder: its sessions stay.
  write(temp.path() / "elsewhere" / "ephemeral-sessions" / "old" / ".ostrelin-ephemeral.json", kStaleOwner);
  fs::create_directory_symlink(temp.path() / "elsewhere", data / "accounts" / "link");
  write(data / "ephemeral-sessions" / "old" / ".ostrelin-ephemeral.json", kStaleOwner);

  std::ostringstream diagnostics;
  shell::reap_ephemeral_folders(data, diagnostics);
  // Only account b produces a diagnostic line; it does not stop the other accounts or the
  // standalone folder, and the plain file is passed over silently.
  EXPECT_EQ(diagnostics.str(), "ephemeral session cleanup failed: Not a directory\n");
  EXPECT_FALSE(fs::exists(data / "accounts" / "a" / "ephemeral-sessions" / "old"));
  EXPECT_TRUE(fs::exists(data / "accounts" / "a" / "ephemeral-sessions" / "live"));
  EXPECT_FALSE(fs::exists(data / "accounts" / "c" / "ephemeral-sessions" / "old"));
  // The symlinked account is not followed, so the stale session behind it survives.
  EXPECT_TRUE(fs::exists(temp.path() / "elsewhere" / "ephemeral-sessions" / "old"));
  EXPECT_FALSE(fs::exists(data / "ephemeral-sessions" / "old"));
}

// A data folder that does not exist yet, as on a first start, writes nothing. A file where the
// standalone sessions folder belongs is reported under its own prefix.
TEST(StartupReaping, FailuresOfTheStandaloneFolderAndAFirstStart) {
  test::TempFolder temp;
  std::ostringstream quiet;
  shell::reap_ephemeral_folders(temp.path() / "fresh", quiet);
  EXPECT_EQ(quiet.str(), "");

  write(temp.path() / "data" / "ephemeral-sessions", "x");
  std::ostringstream diagnostics;
  shell::reap_ephemeral_folders(temp.path() / "data", diagnostics);
  EXPECT_EQ(diagnostics.str(), "standalone ephemeral session cleanup failed: Not a directory\n");
}

// Each case builds a fresh resources folder and executable folder. Paths are configured only when
// manifest.json is a regular file and the native host file exists beside the executable.
TEST(StartupAutomationPaths, HandedOverOnlyWhenBothAreRegularFiles) {
  struct Case {
    const char* name;
    bool manifest_file;
    bool manifest_folder;
    bool host;
    bool configured;
  };
  const Case cases[] = {
      {"both present", true, false, true, true},
      {"no manifest", false, false, true, false},
      {"manifest is a folder", false, true, true, false},
      {"no host", true, false, false, false},
  };
  for (const auto& c : cases) {
    test::TempFolder temp;
    const auto resources = temp.path() / "resources";
    const auto exe = temp.path() / "bin" / "ostrelin-desktop";
    fs::create_directories(resources / "automation-extension");
    fs::create_directories(exe.parent_path());
    if (c.manifest_file) write(resources / "automation-extension" / "manifest.json", "{}");
    // A folder named manifest.json must not count, so mere existence of the path is not enough.
    if (c.manifest_folder) fs::create_directories(resources / "automation-extension" / "manifest.json");
    if (c.host) write(exe.parent_path() / "ostrelin-automation-native-host", "");
    // The launcher starts without automation paths, so a case that is not configured leaves it
    // empty.
    runtime_engine::BrowserLauncher launcher(std::nullopt);
    shell::configure_automation_paths(launcher, resources, exe);
    ASSERT_EQ(launcher.automation_paths().has_value(), c.configured) << c.name;
    if (c.configured) {
      EXPECT_EQ(launcher.automation_paths()->extension_folder, resources / "automation-extension");
      EXPECT_EQ(launcher.automation_paths()->native_host, exe.parent_path() / "ostrelin-automation-native-host");
    }
  }
}

// Browser choice order: a non-empty environment variable wins, then the browser shipped under the
// resources folder, then the system path.
TEST(StartupBrowserPath, EnvironmentThenShippedThenSystemChromium) {
  // Saved so the process environment can be restored after the cases run.
  const char* old = std::getenv("OSTRELIN_BROWSER_PATH");
  std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  test::TempFolder temp;
  const fs::path shipped = temp.path() / "with" / "browser-runtime" / "chromium" / "chrome";
  fs::create_directories(shipped.parent_path());
  // Creates the shipped browser as a file so the lookup under `with` finds it.
  std::ofstream(shipped) << "#!/bin/sh\n";
  struct Case {
    const char* variable;  // nullptr: unset
    fs::path resources;
    shell::BrowserChoice expected;
  };
  // Only the shipped browser is the pinned build.
  using runtime_engine::BrowserBuild;
  // An empty variable behaves like an unset one. A set variable wins even when its path does not
  // exist, and only the shipped browser is reported as pinned.
  const Case cases[] = {
      {nullptr, temp.path() / "with", {shipped, BrowserBuild::pinned}},
      {"", temp.path() / "with", {shipped, BrowserBuild::pinned}},
      {nullptr, temp.path() / "without", {"/usr/bin/chromium", BrowserBuild::other}},
      {"", temp.path() / "without", {"/usr/bin/chromium", BrowserBuild::other}},
      {"/no/such/browser", temp.path() / "with", {"/no/such/browser", BrowserBuild::other}},
  };
  for (const auto& c : cases) {
    if (c.variable)
      ::setenv("OSTRELIN_BROWSER_PATH", c.variable, 1);
    else
      ::unsetenv("OSTRELIN_BROWSER_PATH");
    const auto chosen = shell::browser_executable(c.resources);
    EXPECT_EQ(chosen.path, c.expected.path) << (c.variable ? c.variable : "(unset)");
    EXPECT_EQ(chosen.build, c.expected.build) << (c.variable ? c.variable : "(unset)");
  }
  if (saved) {
    ::setenv("OSTRELIN_BROWSER_PATH", saved->c_str(), 1);
  } else {
    ::unsetenv("OSTRELIN_BROWSER_PATH");
  }
}

}  // namespace
