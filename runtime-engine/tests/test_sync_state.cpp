/*
 * Tests the sync state file, which lives as ".user-data-sync-state" in the parent of the profile
 * folder and not inside it. has_pending_user_data reports no pending data only when the file's
 * whole content is an unsigned decimal that fits in 64 bits. With no state file, the answer is
 * whether the profile folder exists. mark_profile_dirty and write_sync_state replace the file and
 * create missing parent folders. All three calls refuse a path that has no parent, and a folder
 * sitting where the file belongs makes the write fail without removing that folder.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "common/io/files.hpp"
#include "runtime-engine/user-data/sync_state.hpp"
#include "tests/support/test_folder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace runtime_engine::user_data;

// Binary mode writes the text byte for byte, so "42\n" really ends in a newline. The temporary
// stream closes at the end of the statement, before the check reads the file.
void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(SyncState, PendingCheckReadsTheStateFile) {
  struct Case {
    const char* content;
    bool pending;
  };
  // Only a plain decimal, optionally preceded by "+", counts as clean. "18446744073709551615" is
  // 2^64-1 and fits, while one more overflows and counts as pending. A trailing newline, a leading
  // space, a minus sign or an empty file all count as pending.
  const Case cases[] = {
      {"dirty", true},
      {"0", false},
      {"007", false},
      {"42", false},
      {"18446744073709551615", false},
      {"18446744073709551616", true},  // 2^64
      {"42\n", true},
      {" 42", true},
      {"+42", false},
      {"+", true},
      {"-42", true},
      {"", true},
  };
  test::TempFolder temp;
  const auto profile = temp.path() / "user-data";
  fs::create_directories(profile);
  for (const auto& c : cases) {
    write(temp.path() / ".user-data-sync-state", c.content);
    auto pending = has_pending_user_data(profile.string());
    // The ASSERT stops at the first read error, so the next line never dereferences a failed
    // result.
    ASSERT_TRUE(pending) << c.content;
    EXPECT_EQ(*pending, c.pending) << '"' << c.content << '"';
  }
}

TEST(SyncState, WithoutStateFileThePendingCheckAsksWhetherTheProfileExists) {
  test::TempFolder temp;
  const auto profile = temp.path() / "user-data";
  // No file and no folder gives false. Creating the folder alone flips the answer to true.
  EXPECT_EQ(has_pending_user_data(profile.string()), false);
  fs::create_directories(profile);
  EXPECT_EQ(has_pending_user_data(profile.string()), true);
}

TEST(SyncState, NonUtf8StateFileFailsTheCheck) {
  test::TempFolder temp;
  // Bytes that are not valid UTF-8 come back as an error rather than being read as pending.
  write(temp.path() / ".user-data-sync-state", "\xff\xfe");
  auto pending = has_pending_user_data((temp.path() / "user-data").string());
  ASSERT_FALSE(pending);
  EXPECT_EQ(pending.error(), "stream did not contain valid UTF-8");
}

TEST(SyncState, WritesReplaceTheStateFile) {
  test::TempFolder temp;
  const auto account = temp.path() / "accounts" / "a";
  const auto profile = (account / "user-data").string();
  fs::create_directories(account);

  ASSERT_TRUE(mark_profile_dirty(profile));
  EXPECT_EQ(common::files::read_file(account / ".user-data-sync-state").value(), "dirty");
  // The text is stored exactly as given, with no newline added.
  ASSERT_TRUE(write_sync_state(profile, "42"));
  EXPECT_EQ(common::files::read_file(account / ".user-data-sync-state").value(), "42");

  // Missing parents are created.
  const auto deep = temp.path() / "x" / "y" / "user-data";
  ASSERT_TRUE(mark_profile_dirty(deep.string()));
  EXPECT_TRUE(fs::exists(deep.parent_path() / ".user-data-sync-state"));
}

TEST(SyncState, PathWithoutParentIsRefusedByAllThree) {
  for (const char* path : {"/", ""}) {
    EXPECT_EQ(write_sync_state(path, "1").error(), "浏览器数据目录无效");
    EXPECT_EQ(mark_profile_dirty(path).error(), "浏览器数据目录无效");
    EXPECT_EQ(has_pending_user_data(path).error(), "浏览器数据目录无效");
  }
}

TEST(SyncState, AFolderInTheStateFilesPlaceIsNotDeleted) {
  test::TempFolder temp;
  // The rename fails, and the fallback deletes only a file.
  fs::create_directories(temp.path() / ".user-data-sync-state" / "inside");
  auto written = write_sync_state((temp.path() / "user-data").string(), "5");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Is a directory");
  // The nested entry proves that the folder and its content survived the failed write.
  EXPECT_TRUE(fs::exists(temp.path() / ".user-data-sync-state" / "inside"));
}

}  // namespace
