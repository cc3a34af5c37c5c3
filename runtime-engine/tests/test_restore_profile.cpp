/*
 * Checks install_restored_profile and extract_archive against crafted archives, archives made by
 * real tar programs, and tricky local profiles. Each profile case builds a profile with
 * make_local_profile, snapshots it with test::tree_of, runs the restore, and then compares the
 * tree and what siblings finds beside it. A refusal must return the expected message, leave the
 * tree exactly as it was and leave nothing beside the profile. A success must take synced files
 * from the archive and keep local-only files where they were. The descriptor check reads
 * /proc/self/fd, so that test relies on a Linux-style procfs.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>

#include "common/process/child_process.hpp"
#include "runtime-engine/tests/archive_fixture.hpp"
#include "runtime-engine/user-data/archive/reader.hpp"
#include "runtime-engine/user-data/archive/writer.hpp"
#include "runtime-engine/user-data/restore_profile.hpp"
#include "tests/support/test_folder.hpp"
#include "tests/support/wait_until.hpp"

namespace {

using namespace runtime_engine::user_data;
using test::RawEntry;
using test::write_file;
namespace fs = std::filesystem;

// A profile with synced and local-only data.
void make_local_profile(const fs::path& profile) {
  // KeepsLocalOnlyDataAndTakesSyncedDataFromTheArchive shows how these files divide. Cookies,
  // Local Storage and the cookie snapshot are replaced by the archive or removed. Preferences,
  // Cache, Network/Trust Tokens, DevToolsActivePort and Local State are kept as they are.
  write_file(profile / "Default/Cookies", "local cookies");
  write_file(profile / "Default/Preferences", "local prefs");
  write_file(profile / "Default/Cache/Cache_Data/index", "cache");
  write_file(profile / "Default/Local Storage/leveldb/CURRENT", "local storage");
  write_file(profile / "Default/Network/Trust Tokens", "tokens");
  write_file(profile / "ostrelin-cookies.json", "local snapshot");
  write_file(profile / "DevToolsActivePort", "9222");
  write_file(profile / "Local State", "state");
}

// The entries beside the profile other than the profile itself and its sync
// state.
std::vector<std::string> siblings(const fs::path& profile) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(profile.parent_path())) {
    const auto name = entry.path().filename().string();
    // The sync state is skipped because a successful restore writes it beside the profile. What is
    // left is only backup folders or leftovers of the restore.
    if (entry.path() != profile && name != ".user-data-sync-state") out.push_back(name);
  }
  return out;
}

// Every case starts from a fresh local profile and must be refused. The checks then prove the
// refusal touched nothing: the same tree, no entry beside the profile, and no "escaped" file in
// the temporary folder.
TEST(RestoreProfile, HostileArchivesAreRefusedAndLeaveTheProfileUntouched) {
  // A one-entry tar that the gzip helper pads later, so its own size is subtracted to hit the
  // decompression budget exactly.
  const std::string bomb_tar = test::raw_tar({{"Default/Cookies", "c"}});
  // A 3000-byte entry gives the compressed stream a real body, so cutting or corrupting its end
  // damages data and not just the header.
  const std::string whole = test::gzip(test::raw_tar({{"Default/Cookies", std::string(3000, 'c')}}));
  std::string wrong_checksum = whole;
  // In gzip's 8-byte trailer, the byte at size-8 is the first byte of the CRC-32. Flipping one bit
  // makes zlib report a data check failure instead of a truncation.
  wrong_checksum[wrong_checksum.size() - 8] ^= 1;
  struct Case {
    const char* name;
    std::string archive;
    std::string message;
  };
  const std::string bad = "浏览器数据压缩包路径或类型无效";
  // raw_tar's optional third field is the tar type flag: '1' hard link, '2' symbolic link, '3'
  // character device, '5' directory, '6' FIFO. The fourth field is a declared size that differs
  // from the data given. "unordered" shows that entries must come in sorted path order. "gzip
  // bomb" pads the stream so it decompresses to exactly decompression_budget bytes, and that is
  // already refused.
  const Case cases[] = {
      {"parent folder", test::gzip(test::raw_tar({{"../escaped", "x"}})), bad},
      {"parent inside", test::gzip(test::raw_tar({{"Default/../../escaped", "x"}})), bad},
      {"absolute", test::gzip(test::raw_tar({{"/tmp/escaped", "x"}})), bad},
      {"backslash", test::gzip(test::raw_tar({{"Default\\Cookies", "x"}})), bad},
      {"excluded", test::gzip(test::raw_tar({{"Default/Cache/x", "x"}})), bad},
      {"symlink then write through it",
       test::gzip(test::raw_tar({{"Default/IndexedDB/link", "", '2'}, {"Default/IndexedDB/link/x", "x"}})), bad},
      {"hard link", test::gzip(test::raw_tar({{"Default/Cookies", "", '1'}})), bad},
      {"character device", test::gzip(test::raw_tar({{"Default/Cookies", "", '3'}})), bad},
      {"pipe", test::gzip(test::raw_tar({{"Default/Cookies", "", '6'}})), bad},
      {"folder", test::gzip(test::raw_tar({{"Default/IndexedDB", "", '5'}})), bad},
      {"duplicate", test::gzip(test::raw_tar({{"Default/Cookies", "a"}, {"Default/Cookies", "b"}})), bad},
      {"unordered", test::gzip(test::raw_tar({{"Default/Network/Cookies", "a"}, {"Default/Cookies", "b"}})), bad},
      {"not text", test::gzip(test::raw_tar({{"Default/Local Storage/\xff", "a"}})), "浏览器数据路径不是有效文本"},
      {"declared size larger than the data", test::gzip(test::raw_tar({{"Default/Cookies", "abc", '0', 4000}}, false)),
       "浏览器文件大小校验失败"},
      {"declared sizes above the total",
       test::gzip(
           test::raw_tar({{"Default/Cookies", "", '0', static_cast<std::int64_t>(max_packed_bytes) + 1}}, false)),
       "浏览器数据大小超过限制"},
      {"gzip bomb", test::gzip(bomb_tar, decompression_budget - bomb_tar.size()), "浏览器数据解压大小超过限制"},
      {"bad entry ahead of a long stream", test::gzip(test::raw_tar({{"../escaped", "x"}}), 64 << 20), bad},
      {"empty", "", "浏览器数据压缩包大小无效"},
      {"gzip member cut off", whole.substr(0, whole.size() - 12), "unexpected end of file"},
      {"gzip checksum wrong", wrong_checksum, "incorrect data check"},
      {"not gzip", test::raw_tar({{"Default/Cookies", "c"}}), "incorrect header check"},
  };
  // A new TempFolder per case keeps one case's leftovers from hiding another's.
  for (const auto& c : cases) {
    test::TempFolder folder;
    const auto profile = folder.path() / "user-data";
    make_local_profile(profile);
    const auto before = test::tree_of(profile);
    // The drop mode is used so a success would leave nothing beside the profile; any sibling
    // therefore means a failed restore did not clean up.
    auto restored = install_restored_profile(profile, c.archive, ReplacedProfile::drop, 1);
    ASSERT_FALSE(restored.has_value()) << c.name;
    EXPECT_EQ(restored.error(), c.message) << c.name;
    EXPECT_EQ(test::tree_of(profile), before) << c.name;
    EXPECT_TRUE(siblings(profile).empty()) << c.name;
    EXPECT_FALSE(fs::exists(folder.path() / "escaped")) << c.name;
  }
}

// Runs an archiving program to its end (at most 30 s); whether it exited 0.
bool run_archiver(const std::string& program, const std::vector<std::string>& args) {
  common::process::ProcessCommand command(program);
  for (const auto& arg : args) command.arg(arg);
  auto child = command.own_process_group(true).spawn();
  if (!child) return false;
  std::optional<common::process::ExitStatus> status;
  test_support::wait_until(
      [&] {
        auto polled = child->poll();
        if (auto* ended = std::get_if<common::process::ChildEnded>(&polled)) status = ended->status;
        return status.has_value();
      },
      std::chrono::seconds(30));
  return status && status->code() == 0;
}

// Each path below is longer than tar's 100-byte name field, so each archiver must use its own
// long-name method. The site folder is 104 bytes and the log path is 149 bytes. ustar can only
// store it split into a prefix and the 44-byte last part "fff….log".
TEST(RestoreProfile, ArchivesOfOtherTarProgramsPutEveryFileAtItsPath) {
  // Names past the 100-byte name field, in folders the upload rule carries whole.
  const std::string site = "Default/IndexedDB/https_" + std::string(60, 's') + "_0.indexeddb.leveldb";
  const std::map<std::string, std::string> files = {
      {"Default/Cookies", "archived cookies"},
      {site + "/" + std::string(40, 'f') + ".log", "long log"},
      {site + "/CURRENT", "current"},
  };
  std::vector<std::string> names;
  // std::map iterates in sorted order, so the archivers get the names in the sorted order the
  // reader requires.
  for (const auto& [name, content] : files) names.push_back(name);
  struct Case {
    const char* name;
    std::string program;
    std::vector<std::string> options;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"GNU tar, gnu format (long-name entries)", "tar", {"--format=gnu", "--no-recursion"}, std::nullopt},
      {"GNU tar, oldgnu format", "tar", {"--format=oldgnu", "--no-recursion"}, std::nullopt},
      {"GNU tar, ustar format (name prefix)", "tar", {"--format=ustar", "--no-recursion"}, std::nullopt},
      {"bsdtar, its own default (name prefix)", "bsdtar", {"--no-recursion"}, std::nullopt},
      {"GNU tar, pax format (extended headers are entries of another type here)",
       "tar",
       {"--format=pax", "--no-recursion"},
       "浏览器数据压缩包路径或类型无效"},
  };
  for (const auto& c : cases) {
    test::TempFolder folder;
    const auto source = folder.path() / "source";
    for (const auto& [name, content] : files) write_file(source / name, content);
    const auto archive_path = folder.path() / "archive.tar.gz";
    std::vector<std::string> args = c.options;
    // With --no-recursion only the listed files are archived and no folder entries are added,
    // since folder entries are refused. -C makes the stored names relative to the source folder.
    args.insert(args.end(), {"-czf", archive_path.string(), "-C", source.string()});
    args.insert(args.end(), names.begin(), names.end());
    ASSERT_TRUE(run_archiver(c.program, args)) << c.name;
    const auto profile = folder.path() / "user-data";
    make_local_profile(profile);
    const auto before = test::tree_of(profile);

    // Success is expected only when the archiver's long-name encoding is read back as the full
    // path.
    auto restored = install_restored_profile(profile, test::read_whole(archive_path), ReplacedProfile::drop, 1);
    if (c.error) {
      ASSERT_FALSE(restored.has_value()) << c.name;
      EXPECT_EQ(restored.error(), *c.error) << c.name;
      EXPECT_EQ(test::tree_of(profile), before) << c.name;
      continue;
    }
    ASSERT_TRUE(restored.has_value()) << c.name << ": " << restored.error();
    for (const auto& [name, content] : files)
      EXPECT_EQ(test::read_whole(profile / name), content) << c.name << ": " << name;
    // If the prefix or long-name record were ignored, the files would show up under their short
    // names at the top of the profile.
    EXPECT_FALSE(fs::exists(profile / (std::string(40, 'f') + ".log"))) << c.name;
    EXPECT_FALSE(fs::exists(profile / "CURRENT")) << c.name;
  }
}

// The gzip bomb case pads to exactly the budget and is refused, while one byte less is accepted.
// The limit is therefore strict: decompressed size must be below decompression_budget. Extracted
// files must be owner read/write only.
TEST(ExtractArchive, StreamJustUnderTheBudgetPasses) {
  test::TempFolder folder;
  const std::string tar = test::raw_tar({{"Default/Cookies", "c"}});
  auto extracted = extract_archive(test::gzip(tar, decompression_budget - 1 - tar.size()), folder.path());
  ASSERT_TRUE(extracted.has_value()) << extracted.error();
  EXPECT_EQ(test::read_whole(folder.path() / "Default/Cookies"), "c");
  EXPECT_EQ(fs::status(folder.path() / "Default/Cookies").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

// The descriptors the process holds open.
std::size_t open_descriptors() {
  // The directory iterator holds its own descriptor while counting. Both counts include it, so
  // they can be compared.
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// 3 folders of 150 files give 450 files. File i holds i*37 copies of one letter plus its name,
// from 0 to 5513 bytes of filler. After extraction no descriptor may stay open, whether the
// extraction succeeds or fails.
TEST(ExtractArchive, ManyFilesAreWrittenWholeAndNoneStaysOpen) {
  // Far more files than are ever waiting to be closed at once, across folders.
  std::vector<RawEntry> entries;
  std::map<std::string, std::string> expected;
  for (int folder = 0; folder < 3; ++folder) {
    const auto path = "Default/IndexedDB/site_" + std::to_string(folder);
    // test::tree_of reports each folder as "<dir>", so every folder that extraction creates must
    // be listed.
    expected["Default/IndexedDB/site_" + std::to_string(folder)] = "<dir>";
    for (int i = 0; i < 150; ++i) {
      const auto name = fmt::format("{}/{:03}.ldb", path, i);
      auto content = std::string(static_cast<std::size_t>(i) * 37, static_cast<char>('a' + folder)) + name;
      expected[name] = content;
      entries.push_back({name, std::move(content)});
    }
  }
  expected["Default"] = expected["Default/IndexedDB"] = "<dir>";
  auto broken = entries;
  // "999.ldb" sorts after "149.ldb", so the broken entry passes the order check and fails only on
  // size: it declares 4000 bytes but carries 3.
  broken.push_back({"Default/IndexedDB/site_2/999.ldb", "cut", '0', 4000});
  struct Case {
    const char* name;
    std::string archive;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"whole", test::gzip(test::raw_tar(entries)), std::nullopt},
      {"cut off after them", test::gzip(test::raw_tar(broken, false)), "浏览器文件大小校验失败"},
  };
  for (const auto& c : cases) {
    test::TempFolder folder;
    const auto open_before = open_descriptors();
    auto extracted = extract_archive(c.archive, folder.path());
    // Checked before the result, so a failure path that leaks a descriptor is caught too.
    EXPECT_EQ(open_descriptors(), open_before) << c.name;
    if (c.error) {
      ASSERT_FALSE(extracted.has_value()) << c.name;
      EXPECT_EQ(extracted.error(), *c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(extracted.has_value()) << c.name << ": " << extracted.error();
    EXPECT_EQ(test::tree_of(folder.path()), expected) << c.name;
  }
}

// The archive comes from pack_profile, so this checks a real pack/restore round trip, including a
// 150-character folder name. The synced tree must be the same in keep and drop modes. Only what is
// left beside the profile differs.
TEST(RestoreProfile, KeepsLocalOnlyDataAndTakesSyncedDataFromTheArchive) {
  test::TempFolder source;
  write_file(source.path() / "Default/Cookies", "remote cookies");
  write_file(source.path() / ("Default/IndexedDB/" + std::string(150, 'i') + "/LOG"), "remote idb");
  write_file(source.path() / "ostrelin-cookies.json", "remote snapshot");
  auto archive = pack_profile(source.path());
  ASSERT_TRUE(archive.has_value()) << archive.error();
  // An archive may also hold files the upload rule does not carry: they are dropped.
  const auto extra =
      test::gzip(test::raw_tar({{"Default/Cookies", "remote cookies"}, {"Default/Preferences", "remote"}}));

  for (auto replaced : {ReplacedProfile::keep, ReplacedProfile::drop}) {
    test::TempFolder folder;
    const auto profile = folder.path() / "user-data";
    make_local_profile(profile);
    auto restored = install_restored_profile(profile, *archive, replaced, 1);
    ASSERT_TRUE(restored.has_value()) << restored.error();
    // Local Storage does not appear here: it is synced data, and the archive has none, so it is
    // removed and not kept.
    const std::map<std::string, std::string> expected = {
        {"Default", "<dir>"},
        {"Default/Cookies", "remote cookies"},
        {"Default/IndexedDB", "<dir>"},
        {"Default/IndexedDB/" + std::string(150, 'i'), "<dir>"},
        {"Default/IndexedDB/" + std::string(150, 'i') + "/LOG", "remote idb"},
        {"Default/Preferences", "local prefs"},
        {"Default/Cache", "<dir>"},
        {"Default/Cache/Cache_Data", "<dir>"},
        {"Default/Cache/Cache_Data/index", "cache"},
        {"Default/Network", "<dir>"},
        {"Default/Network/Trust Tokens", "tokens"},
        {"ostrelin-cookies.json", "remote snapshot"},
        {"DevToolsActivePort", "9222"},
        {"Local State", "state"},
    };
    EXPECT_EQ(test::tree_of(profile), expected);
    const auto left = siblings(profile);
    if (replaced == ReplacedProfile::drop) {
      EXPECT_TRUE(left.empty());
    } else {
      // keep leaves exactly one .user-data-backup- folder, and it holds the replaced profile's
      // synced files.
      ASSERT_EQ(left.size(), 1u);
      EXPECT_TRUE(left[0].starts_with(".user-data-backup-")) << left[0];
      const auto backup = folder.path() / left[0];
      EXPECT_EQ(test::read_whole(backup / "Default/Cookies"), "local cookies");
      EXPECT_EQ(test::read_whole(backup / "Default/Local Storage/leveldb/CURRENT"), "local storage");
      EXPECT_EQ(test::read_whole(backup / "ostrelin-cookies.json"), "local snapshot");
    }
  }

  test::TempFolder folder;
  const auto profile = folder.path() / "user-data";
  make_local_profile(profile);
  // Preferences is not among the files the upload rule carries. An archive entry for it is
  // ignored, and the local copy stays.
  ASSERT_TRUE(install_restored_profile(profile, extra, ReplacedProfile::drop, 1).has_value());
  EXPECT_EQ(test::read_whole(profile / "Default/Preferences"), "local prefs");
}

// Missing parent folders are created. keep makes no backup because there was no profile to
// replace.
TEST(RestoreProfile, MissingProfileIsCreatedWithoutBackup) {
  test::TempFolder folder;
  const auto profile = folder.path() / "accounts/a/user-data";
  const auto archive = test::gzip(test::raw_tar({{"Default/Cookies", "c"}}));
  ASSERT_TRUE(install_restored_profile(profile, archive, ReplacedProfile::keep, 1).has_value());
  EXPECT_EQ(test::read_whole(profile / "Default/Cookies"), "c");
  EXPECT_TRUE(siblings(profile).empty());
}

// Three conflicts, each refused. In the first, the profile itself is a symbolic link: the link
// must stay and the folder it points to must not change. In the second, Default is a file. In the
// third, a folder inside Default is a file. Each error message ends with the path that has the
// wrong type.
TEST(RestoreProfile, FolderConflictsAreRefusedAndEverythingMovedComesBack) {
  const auto archive = test::gzip(test::raw_tar({{"Default/Cookies", "c"}}));
  const std::string link_message = "浏览器数据路径类型冲突：预期普通目录，不能是符号链接：";
  const std::string file_message = "浏览器数据路径类型冲突：预期普通目录：";
  {
    test::TempFolder folder;
    const auto real = folder.path() / "real";
    make_local_profile(real);
    const auto profile = folder.path() / "user-data";
    fs::create_directory_symlink(real, profile);
    const auto before = test::tree_of(real);
    auto restored = install_restored_profile(profile, archive, ReplacedProfile::drop, 1);
    ASSERT_FALSE(restored.has_value());
    EXPECT_EQ(restored.error(), link_message + profile.string());
    EXPECT_TRUE(fs::is_symlink(profile));
    EXPECT_EQ(test::tree_of(real), before);
  }
  {
    // "Default" is a file; "Local State" and others are moved first, then back.
    test::TempFolder folder;
    const auto profile = folder.path() / "user-data";
    write_file(profile / "Local State", "state");
    write_file(profile / "Extensions/x/manifest.json", "{}");
    write_file(profile / "Default", "not a folder");
    const auto before = test::tree_of(profile);
    auto restored = install_restored_profile(profile, archive, ReplacedProfile::drop, 1);
    ASSERT_FALSE(restored.has_value());
    EXPECT_EQ(restored.error(), file_message + (profile / "Default").string());
    EXPECT_EQ(test::tree_of(profile), before);
    EXPECT_TRUE(siblings(profile).empty());
  }
  {
    test::TempFolder folder;
    const auto profile = folder.path() / "user-data";
    write_file(profile / "Default/Network", "not a folder");
    auto restored = install_restored_profile(profile, archive, ReplacedProfile::drop, 1);
    ASSERT_FALSE(restored.has_value());
    EXPECT_EQ(restored.error(), file_message + (profile / "Default/Network").string());
  }
}

// A root path is refused before any archive is read.
TEST(RestoreProfile, ProfilePathWithoutParentIsRefused) {
  auto restored = install_restored_profile("/", test::gzip(test::raw_tar({})), ReplacedProfile::drop, 1);
  ASSERT_FALSE(restored.has_value());
  EXPECT_EQ(restored.error(), "浏览器数据目录无效");
}

}  // namespace
