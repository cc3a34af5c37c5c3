#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/files.hpp"
#include "test_folder.hpp"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReplaceAtomically, WritesTheContentWithTheRequestedMode) {
  test::TempFolder dir;
  auto target = dir.path() / "secret.json";
  ASSERT_TRUE(common::files::replace_atomically(target, "old", common::files::Access::owner));
  ASSERT_TRUE(common::files::replace_atomically(target, "{\"a\":1}", common::files::Access::owner));
  EXPECT_EQ(*common::files::read_file(target), "{\"a\":1}");
  struct stat info{};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"secret.json"});
}

TEST(ReplaceAtomically, FailureLeavesTargetAndNoTemporaryFile) {
  test::TempFolder dir;
  // The target is a non-empty folder: the rename fails after the write.
  auto target = dir.path() / "taken";
  fs::create_directories(target / "inner");
  auto result = common::files::replace_atomically(target, "data", common::files::Access::shared);
  ASSERT_FALSE(result);
  EXPECT_TRUE(fs::is_directory(target / "inner"));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"taken"});
}

TEST(ReplaceAtomically, MissingFolderIsAnError) {
  test::TempFolder dir;
  auto result = common::files::replace_atomically(dir.path() / "no" / "file", "x", common::files::Access::shared);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), std::errc::no_such_file_or_directory);
}

TEST(CreateFolders, CreatesParentsAndAcceptsAnExistingFolder) {
  test::TempFolder dir;
  auto deep = dir.path() / "a" / "b" / "c";
  ASSERT_TRUE(common::files::create_folders(deep));
  ASSERT_TRUE(common::files::create_folders(deep));
  EXPECT_TRUE(fs::is_directory(deep));
}

}  // namespace
