/*
 * Checks that os_version takes VERSION_ID from an os-release style file. Quotes and escaped quotes
 * are removed, and spaces around the line and inside the quotes are trimmed. An empty value is
 * accepted. An absent key, or one that only ends in VERSION_ID, gives the fixed error text, and a
 * missing file gives the system's error text.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "apps/desktop/shell/updates/os_version.hpp"
#include "tests/support/test_folder.hpp"

namespace {

TEST(OsVersion, ReadsVersionIdOfOsRelease) {
  struct Case {
    const char* content;
    std::expected<std::string, std::string> expected;
  };
  const Case cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n", "12"},
      {"VERSION_ID=22.04", "22.04"},
      {"VERSION_ID='3.19.1'\n", "3.19.1"},
      {"VERSION_ID=\"a \\\"b\\\" c\"\n", "a \"b\" c"},
      {"  VERSION_ID=\" 14.5 \"  \n", "14.5"},
      {"VERSION_ID=\n", ""},
      {"NAME=\"Arch Linux\"\nBUILD_ID=rolling\n", std::unexpected(std::string("无法读取系统版本"))},
      {"MY_VERSION_ID=1\n", std::unexpected(std::string("无法读取系统版本"))},
  };
  test::TempFolder temp;
  for (const auto& c : cases) {
    // Each case overwrites the same file through trunc, so no earlier case's lines remain.
    std::ofstream(temp.path() / "os-release", std::ios::trunc) << c.content;
    EXPECT_EQ(shell::updates::os_version(temp.path() / "os-release"), c.expected) << c.content;
  }
  EXPECT_EQ(shell::updates::os_version(temp.path() / "missing"),
            std::unexpected(std::string("No such file or directory")));
}

}  // namespace
