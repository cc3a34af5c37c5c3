// Swapping the program folder: the one-step exchange, the two renames where
// the file system cannot exchange, and the failures of each rename.
#include <gtest/gtest.h>

#include <set>

#include "apps/desktop/shell/updates/folder_swap.hpp"
#include "common/io/files.hpp"
#include "tests/support/test_folder.hpp"

namespace shell::updates {
namespace {

namespace fs = std::filesystem;

// The content of the "version" file in `folder`, "-" when there is none.
std::string version_in(const fs::path& folder) {
  // Used to tell which folder's content ended up where after a swap.
  auto text = common::files::read_file(folder / "version");
  return text ? *text : "-";
}

TEST(FolderSwap, PutsTheNewFolderInPlaceOrSaysWhereTheOldOneIs) {
  const std::error_code unsupported = std::make_error_code(std::errc::invalid_argument);
  const std::error_code denied = std::make_error_code(std::errc::permission_denied);
  const std::error_code busy = std::make_error_code(std::errc::device_or_resource_busy);
  struct Case {
    const char* name;
    // A default error_code is false, so the case keeps the real exchange. Any other code makes the
    // exchange return that code.
    std::error_code exchange;             // none: the real exchange
    // A move fails with busy when its source folder is named here: "program" fails moving the
    // current folder aside, "staging" fails moving the new one in, and "previous" fails the move
    // back.
    std::set<std::string> failing_moves;  // by the name of the folder moved
    bool ok;
    std::string in_folder;  // what the program folder holds afterwards
    std::string error_start;
    bool names_both_folders;
  };
  const Case cases[] = {
      {"one step", {}, {}, true, "new", "", false},
      {"two renames", unsupported, {}, true, "new", "", false},
      {"exchange refused", denied, {}, false, "old", "无法替换安装目录：", false},
      {"first rename fails", unsupported, {"program"}, false, "old", "无法替换安装目录：", false},
      {"second rename fails, rolled back", unsupported, {"staging"}, false, "old", "无法替换安装目录：", false},
      {"rollback fails too", unsupported, {"staging", "previous"}, false, "-", "无法替换安装目录：", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder dir;
    // Each case gets a fresh temporary folder, so no case sees the renames of an earlier one.
    const auto folder = dir.path() / "program", staging = dir.path() / "staging", previous = dir.path() / "previous";
    for (auto [path, version] : {std::pair{folder, "old"}, std::pair{staging, "new"}}) {
      ASSERT_TRUE(common::files::create_folders(path));
      ASSERT_TRUE(common::files::write_file(path / "version", version));
    }
    FolderRenames renames = system_renames();
    if (c.exchange) renames.exchange = [&](const fs::path&, const fs::path&) { return c.exchange; };
    renames.move = [&](const fs::path& from, const fs::path& to) {
      if (c.failing_moves.contains(from.filename().string())) return busy;
      // Calls a fresh system_renames() rather than renames.move, which would call this lambda
      // again.
      return system_renames().move(from, to);
    };

    auto old = swap_folder(staging, folder, previous, renames);
    EXPECT_EQ(old.has_value(), c.ok);
    EXPECT_EQ(version_in(folder), c.in_folder);
    if (old) {
      // On success, swap_folder returns where the old folder now is, and it must still hold the
      // old version.
      EXPECT_EQ(version_in(*old), "old");
    } else {
      EXPECT_TRUE(old.error().starts_with(c.error_start)) << old.error();
      const bool names_both = old.error().find(folder.string()) != std::string::npos &&
                              old.error().find(previous.string()) != std::string::npos;
      EXPECT_EQ(names_both, c.names_both_folders) << old.error();
      // When the rollback also failed, the program folder is missing ("-") and the old content
      // stays in previous; the error names both paths so the user can find it.
      if (c.names_both_folders) {
        EXPECT_EQ(version_in(previous), "old");
      }
    }
  }
}

}  // namespace
}  // namespace shell::updates
