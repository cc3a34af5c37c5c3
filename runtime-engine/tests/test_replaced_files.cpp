// The small files replaced beside and inside a profile (sync state, cookie
// snapshot, cookie state): a link planted under a temporary name the program
// once used, or at the file itself, never redirects the write, no temporary
// file stays behind, and the result is owner-only.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <set>

#include "common/io/files.hpp"
#include "runtime-engine/cookies/cookies.hpp"
#include "runtime-engine/user-data/sync_state.hpp"
#include "tests/support/test_folder.hpp"

namespace {

namespace fs = std::filesystem;
namespace cookies = runtime_engine::cookies;

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST(ReplacedFiles, PlantedLinksAreNotFollowed) {
  struct Case {
    const char* name;
    const char* folder;     // relative to the account folder
    const char* file;       // the file written
    const char* temporary;  // the fixed temporary name a planted link waits at
    const char* content;
    std::function<bool(const fs::path& profile)> write;
  };
  const Case cases[] = {
      {"sync state", ".", ".user-data-sync-state", ".user-data-sync-state.tmp", "42",
       [](const fs::path& profile) {
         return bool(runtime_engine::user_data::write_sync_state(profile.string(), "42"));
       }},
      {"cookie snapshot", "user-data", "ostrelin-cookies.json", "ostrelin-cookies.tmp", "{}",
       [](const fs::path& profile) { return bool(cookies::write_private(profile / "ostrelin-cookies.json", "{}")); }},
      {"cookie state", ".", ".user-data-cookie-state", ".user-data-cookie-state.tmp", nullptr,
       [](const fs::path& profile) { return bool(cookies::write_state(profile)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder temp;
    const fs::path account = temp.path() / "account";
    const fs::path profile = account / "user-data";
    const fs::path folder = account / c.folder;
    fs::create_directories(profile / "Default");
    ASSERT_TRUE(common::files::write_file(profile / "Default/Cookies", "db"));
    const fs::path victim = temp.path() / "victim";
    ASSERT_TRUE(common::files::write_file(victim, "untouched"));
    fs::create_symlink(victim, folder / c.temporary);
    fs::create_symlink(victim, folder / c.file);
    const auto before = names_in(folder);

    ASSERT_TRUE(c.write(profile));
    EXPECT_EQ(*common::files::read_file(victim), "untouched");
    EXPECT_TRUE(fs::is_symlink(folder / c.temporary));
    ASSERT_FALSE(fs::is_symlink(folder / c.file)) << "the link itself is replaced";
    if (c.content) {
      EXPECT_EQ(*common::files::read_file(folder / c.file), c.content);
    }
    EXPECT_EQ(names_in(folder), before) << "no temporary file left";
    struct stat info {};
    ASSERT_EQ(::stat((folder / c.file).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);
  }
}

}  // namespace
