/*
 * Checks how save_start_folder picks among the XDG download folder, ~/Downloads and home, for each
 * combination of whether the XDG folder is set and which folders exist.
 */
#include <gtest/gtest.h>

#include "tests/support/test_folder.hpp"

#include <filesystem>
#include <optional>

#include "window-layer/save_folder.hpp"

namespace window_layer {
namespace {

namespace fs = std::filesystem;

TEST(SaveStartFolder, TheUsersDownloadFolderWhenItExistsElseHome) {
  test::TempFolder home;
  const fs::path xdg = home.path() / "下载";
  const fs::path plain = home.path() / "Downloads";
  struct Case {
    const char* what;
    std::optional<fs::path> xdg_download;
    bool make_xdg;
    bool make_plain;
    fs::path expected;
  };
  // A set but missing XDG folder falls through to ~/Downloads, then to home.
  const Case cases[] = {
      {"XDG download folder set and present", xdg, true, true, xdg},
      {"XDG folder set but missing: ~/Downloads", xdg, false, true, plain},
      {"XDG folder set, neither present: home", xdg, false, false, home.path()},
      {"no XDG folder: ~/Downloads", std::nullopt, false, true, plain},
      {"no XDG folder and no ~/Downloads: home", std::nullopt, false, false, home.path()},
  };
  for (const Case& c : cases) {
    // Both folders are removed before each case, so one case's folders cannot decide the next
    // case.
    fs::remove_all(xdg);
    fs::remove_all(plain);
    if (c.make_xdg) fs::create_directory(xdg);
    if (c.make_plain) fs::create_directory(plain);
    EXPECT_EQ(save_start_folder(c.xdg_download, home.path()), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace window_layer
