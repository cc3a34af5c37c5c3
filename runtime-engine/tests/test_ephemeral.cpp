#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "common/io/files.hpp"
#include "runtime-engine/ephemeral/session_folders.hpp"
#include "runtime-engine/tests/request_fixture.hpp"
#include "tests/support/test_folder.hpp"

namespace {

namespace fs = std::filesystem;
namespace ephemeral = runtime_engine::ephemeral;

// A process id that no process has (above any pid_max).
constexpr std::uint32_t kGonePid = 2147483647;
const std::uint32_t kLivePid = static_cast<std::uint32_t>(::getpid());

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string read(const fs::path& path) { return common::files::read_file(path).value_or("<missing>"); }

TEST(EphemeralRoot, LayoutChecks) {
  using browser_protocol::StartAccountRequest;
  const std::string kMismatch = "ephemeral profile must use an isolated session directory";
  struct Case {
    const char* name;
    std::string user_data;
    std::string cache;
    std::string session;
    std::string result;  // the session folder, or the message
    bool ok;
  };
  const Case cases[] = {
      {"trailing separator", "/d/ephemeral-sessions/s1/user-data", "/d/ephemeral-sessions/s1/cache/", "s1",
       "/d/ephemeral-sessions/s1", true},
      {"repeated separators", "/d//ephemeral-sessions/s1/user-data/", "/d/ephemeral-sessions//s1/cache", "s1",
       "/d/ephemeral-sessions/s1", true},
      {"session id case", "/d/ephemeral-sessions/s1/user-data", "/d/ephemeral-sessions/s1/cache", "S1", kMismatch,
       false},
      {"cache inside profile", "/d/ephemeral-sessions/s1/user-data", "/d/ephemeral-sessions/s1/user-data/cache", "s1",
       kMismatch, false},
      {"singular sessions folder", "/d/ephemeral-session/s1/user-data", "/d/ephemeral-session/s1/cache", "s1",
       kMismatch, false},
      {"profile not user-data", "/d/ephemeral-sessions/s1/profile", "/d/ephemeral-sessions/s1/cache", "s1", kMismatch,
       false},
      {"empty session id", "/d/ephemeral-sessions//user-data", "/d/ephemeral-sessions/cache", "", kMismatch, false},
      {"file-system root", "/", "/cache", "s1", "missing session directory", false},
      {"empty path", "", "cache", "s1", "missing session directory", false},
      // Dot components would let an account folder or the sessions folder
      // itself pass for a session folder.
      {"dot-dot session id", "/d/ephemeral-sessions/../user-data", "/d/ephemeral-sessions/../cache", "..", kMismatch,
       false},
      {"dot session id", "/d/ephemeral-sessions/./user-data", "/d/ephemeral-sessions/./cache", ".", kMismatch, false},
      {"dot-dot inside", "/d/x/../ephemeral-sessions/s1/user-data", "/d/x/../ephemeral-sessions/s1/cache", "s1",
       kMismatch, false},
      {"dot-dot in cache", "/d/ephemeral-sessions/s1/user-data", "/d/ephemeral-sessions/s1/cache/..", "s1", kMismatch,
       false},
      {"slash in session id", "/d/ephemeral-sessions/a/b/user-data", "/d/ephemeral-sessions/a/b/cache", "a/b",
       kMismatch, false},
  };
  for (const auto& c : cases) {
    StartAccountRequest request = test::ephemeral_request("/d");
    request.user_data_path = c.user_data;
    request.cache_path = c.cache;
    request.lease.session_id = c.session;
    auto root = ephemeral::root(request);
    if (c.ok) {
      ASSERT_TRUE(root) << c.name << ": " << root.error();
      EXPECT_EQ(root->string(), c.result) << c.name;
    } else {
      ASSERT_FALSE(root) << c.name;
      EXPECT_EQ(root.error(), c.result) << c.name;
    }
  }
}

TEST(EphemeralSession, PrepareLaunchedCleanup) {
  test::TempFolder temp;
  auto request = test::ephemeral_request(temp.path());
  const auto session = temp.path() / "ephemeral-sessions" / "s1";
  const auto owner = session / ".ostrelin-ephemeral.json";
  const std::string pid = std::to_string(::getpid());

  ASSERT_TRUE(ephemeral::prepare(request));
  EXPECT_EQ(read(owner), "{\"runtime\":" + pid + ",\"browser\":null}");

  ASSERT_TRUE(ephemeral::launched(request, 4250));
  EXPECT_EQ(read(owner), "{\"runtime\":" + pid + ",\"browser\":4250}");

  // A second prepare of the same session refuses and leaves the folder alone.
  auto again = ephemeral::prepare(request);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "create ephemeral session: File exists");
  EXPECT_TRUE(fs::exists(owner));

  write(session / "user-data" / "Default" / "Cookies", "x");
  ASSERT_TRUE(ephemeral::cleanup(request));
  EXPECT_FALSE(fs::exists(session));
  EXPECT_TRUE(ephemeral::cleanup(request));  // already gone
}

TEST(EphemeralSession, PersistentRequestsTouchNothing) {
  test::TempFolder temp;
  auto request = test::account_request(temp.path());
  request.user_data_path = (temp.path() / "anything").string();
  fs::create_directories(request.user_data_path);
  EXPECT_TRUE(ephemeral::prepare(request));
  EXPECT_TRUE(ephemeral::launched(request, 1));
  EXPECT_TRUE(ephemeral::cleanup(request));
  EXPECT_TRUE(fs::exists(request.user_data_path));
  EXPECT_FALSE(fs::exists(temp.path() / "ephemeral-sessions"));
}

// A folder stays while its browser may run; of those, the ones whose program
// is gone are stranded (their browser is ended at start-up).
TEST(EphemeralReap, RemovesOnlyFoldersWhoseProcessesAreGone) {
  test::TempFolder temp;
  const auto sessions = temp.path() / "ephemeral-sessions";
  auto owner = [](std::uint32_t runtime, std::optional<std::uint32_t> browser) {
    return "{\"runtime\":" + std::to_string(runtime) +
           ",\"browser\":" + (browser ? std::to_string(*browser) : std::string("null")) + "}";
  };
  struct Case {
    const char* folder;
    std::optional<std::string> owner_text;  // none: no owner file
    bool removed;
    bool stranded = false;
  };
  const Case cases[] = {
      {"dead-runtime-no-browser", owner(kGonePid, std::nullopt), true},
      {"live-runtime", owner(kLivePid, std::nullopt), false},
      {"dead-runtime-live-browser", owner(kGonePid, kLivePid), false, true},
      {"live-runtime-live-browser", owner(kLivePid, kLivePid), false},
      {"dead-runtime-dead-browser", owner(kGonePid, kGonePid), true},
      {"runtime-zero", owner(0, std::nullopt), false},
      {"negative-as-signed", owner(4294967295u, std::nullopt), false},
      {"array-form-dead", "[2147483647,null]", true},
      {"browser-missing", "{\"runtime\":2147483647}", true},
      {"no-owner-file", std::nullopt, false},
      {"invalid-json", "{runtime", false},
      {"runtime-as-text", "{\"runtime\":\"2147483647\"}", false},
      {"runtime-too-large", "{\"runtime\":4294967296}", false},
  };
  for (const auto& c : cases) {
    fs::create_directories(sessions / c.folder / "user-data");
    if (c.owner_text) write(sessions / c.folder / ".ostrelin-ephemeral.json", *c.owner_text);
  }
  write(sessions / "plain-file", "x");

  std::vector<std::string> stranded;
  for (const auto& session : ephemeral::stranded_sessions(sessions)) {
    EXPECT_EQ(session.browser, kLivePid);
    stranded.push_back(session.folder.lexically_relative(sessions).string());
  }
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    if (c.stranded) expected.push_back(c.folder);
  }
  EXPECT_EQ(stranded, expected);
  EXPECT_TRUE(ephemeral::stranded_sessions(temp.path() / "absent").empty());

  ASSERT_TRUE(ephemeral::reap(sessions));
  for (const auto& c : cases) EXPECT_EQ(!fs::exists(sessions / c.folder), c.removed) << c.folder;
  EXPECT_TRUE(fs::exists(sessions / "plain-file"));
}

TEST(EphemeralReap, NeverFollowsSymbolicLinks) {
  test::TempFolder temp;
  const auto sessions = temp.path() / "ephemeral-sessions";
  const auto outside = temp.path() / "account-data";
  write(outside / ".ostrelin-ephemeral.json", "{\"runtime\":2147483647,\"browser\":null}");
  write(outside / "keep", "precious");
  fs::create_directories(sessions);
  // A link to a folder that looks stale, and a stale folder holding a link.
  fs::create_directory_symlink(outside, sessions / "linked");
  write(sessions / "stale" / ".ostrelin-ephemeral.json", "{\"runtime\":2147483647,\"browser\":null}");
  fs::create_directory_symlink(outside, sessions / "stale" / "inner-link");
  // A stale-looking folder whose owner file is a link to a dead owner record.
  fs::create_directories(sessions / "owner-link");
  fs::create_symlink(outside / ".ostrelin-ephemeral.json", sessions / "owner-link" / ".ostrelin-ephemeral.json");

  ASSERT_TRUE(ephemeral::reap(sessions));
  EXPECT_TRUE(fs::is_symlink(sessions / "linked"));
  EXPECT_FALSE(fs::exists(sessions / "stale"));
  EXPECT_TRUE(fs::exists(sessions / "owner-link"));
  EXPECT_EQ(read(outside / "keep"), "precious");

  // A sessions folder that is itself a link is left alone.
  const auto linked_sessions = temp.path() / "linked-sessions";
  fs::create_directory_symlink(outside.parent_path() / "ephemeral-sessions", linked_sessions);
  write(sessions / "stale2" / ".ostrelin-ephemeral.json", "{\"runtime\":2147483647,\"browser\":null}");
  ASSERT_TRUE(ephemeral::reap(linked_sessions));
  EXPECT_TRUE(fs::exists(sessions / "stale2"));
}

TEST(EphemeralReap, MissingFolderSucceedsAndAFileFails) {
  test::TempFolder temp;
  EXPECT_TRUE(ephemeral::reap(temp.path() / "absent"));
  write(temp.path() / "file", "x");
  auto reaped = ephemeral::reap(temp.path() / "file");
  ASSERT_FALSE(reaped);
  EXPECT_EQ(reaped.error(), "Not a directory");
}

TEST(EphemeralSession, PrepareReapsStaleSessionsBesideIt) {
  test::TempFolder temp;
  const auto sessions = temp.path() / "ephemeral-sessions";
  write(sessions / "old" / ".ostrelin-ephemeral.json", "{\"runtime\":2147483647,\"browser\":null}");
  ASSERT_TRUE(ephemeral::prepare(test::ephemeral_request(temp.path(), "new")));
  EXPECT_FALSE(fs::exists(sessions / "old"));
  EXPECT_TRUE(fs::exists(sessions / "new" / ".ostrelin-ephemeral.json"));
}

}  // namespace
