/*
 * Checks that a restore cut off at any step can be finished or undone from the journal it leaves
 * beside the profile. install_restored_profile calls an optional RestoreSteps callback with the
 * name of each step it reaches. cut_at makes that callback throw CutOff, which stops the restore
 * as a kill would. finish_interrupted_restore then reads the journal and either rolls the profile
 * back to the old tree and sync state, or forward to the restored tree and revision. The cases
 * show that cuts up to and including "moved" roll back, and cuts from "sorted" onward roll
 * forward. They also cover recoveries that are cut off themselves, and a second install run
 * instead of a recovery.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "runtime-engine/tests/archive_fixture.hpp"
#include "runtime-engine/user-data/archive/writer.hpp"
#include "runtime-engine/user-data/restore_journal.hpp"
#include "runtime-engine/user-data/restore_profile.hpp"
#include "runtime-engine/user-data/restore_recovery.hpp"
#include "tests/support/test_folder.hpp"

namespace {

using namespace runtime_engine::user_data;
using test::write_file;
namespace fs = std::filesystem;

// Thrown by a step to end a restore where it is, as a kill would: nothing
// after that step runs, nothing is cleaned up.
struct CutOff {};

RestoreSteps cut_at(std::string step, int count = 1) {
  // The counter is held in a shared_ptr, so every copy of the returned callable adds to the same
  // count.
  auto seen = std::make_shared<int>(0);
  return [step, count, seen](std::string_view reached) {
    // Only the count-th time the step is reached throws. Because later calls push seen past count,
    // any later call to the same step passes.
    if (reached == step && ++*seen == count) throw CutOff{};
  };
}

// Synced and local-only data, with loose local files at several levels so
// that sorting takes several moves.
void make_local_profile(const fs::path& profile) {
  write_file(profile / "Default/Cookies", "local cookies");
  write_file(profile / "Default/Local Storage/leveldb/CURRENT", "local storage");
  write_file(profile / "ostrelin-cookies.json", "local snapshot");
  write_file(profile / "Default/Preferences", "local prefs");
  write_file(profile / "Default/History", "history");
  write_file(profile / "Default/Cache/Cache_Data/index", "cache");
  write_file(profile / "Default/Network/Trust Tokens", "tokens");
  write_file(profile / "Local State", "state");
  write_file(profile / "Extensions/x/manifest.json", "{}");
}

// The sync state sits beside the profile, in the account folder.
std::string read_state(const fs::path& folder) { return test::read_whole(folder / ".user-data-sync-state"); }

// Lists everything in the account folder except the profile and its sync state: journals, backup
// folders and any temporary left behind.
std::vector<std::string> hidden_entries(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const auto name = entry.path().filename().string();
    if (name != "user-data" && name != ".user-data-sync-state") out.push_back(name);
  }
  return out;
}

// The reference restore uses revision 4, the same as the cut-off runs, so new_tree is the exact
// target of every forward case. ASSERT_NE makes sure the old and new trees can be told apart.
TEST(RestoreRecovery, ARestoreCutOffAnywhereLeavesTheOldOrTheNewProfileWhole) {
  test::TempFolder source;
  write_file(source.path() / "Default/Cookies", "remote cookies");
  write_file(source.path() / "Default/IndexedDB/db/LOG", "remote idb");
  write_file(source.path() / "ostrelin-cookies.json", "remote snapshot");
  const auto archive = pack_profile(source.path());
  ASSERT_TRUE(archive.has_value()) << archive.error();

  // The profile before, and after a restore that nothing cut off.
  test::TempFolder reference;
  const auto reference_profile = reference.path() / "user-data";
  make_local_profile(reference_profile);
  const auto old_tree = test::tree_of(reference_profile);
  ASSERT_TRUE(install_restored_profile(reference_profile, *archive, ReplacedProfile::drop, 4).has_value());
  const auto new_tree = test::tree_of(reference_profile);
  ASSERT_NE(old_tree, new_tree);

  enum class Then { recover, restore_again };
  struct Case {
    const char* step;
    int count;
    bool forward;                                            // whether the new profile is the one left
    std::optional<const char*> recovery_cut = std::nullopt;  // the first recovery is cut off here too
    Then then = Then::recover;
  };
  // The count and the recovery cut repeat a step: "moved",4 cuts at the fourth move. With
  // "returned", the first recovery is then cut while it moves entries back, and the second
  // recovery must still finish.
  const Case cases[] = {
      {"journal", 1, false},
      {"unpacked", 1, false},
      {"filtered", 1, false},
      {"moved", 1, false},
      {"moved", 4, false},
      {"moved", 4, false, "returned"},
      {"moved", 2, false, std::nullopt, Then::restore_again},
      {"sorted", 1, true},
      {"sorted", 1, true, "backed-up"},
      {"backed-up", 1, true},
      {"backed-up", 1, true, "swapped"},
      {"swapped", 1, true},
      {"swapped", 1, true, std::nullopt, Then::restore_again},
      {"backup-dropped", 1, true},
      {"state-written", 1, true},
  };
  for (const auto replaced : {ReplacedProfile::drop, ReplacedProfile::keep}) {
    const bool drop = replaced == ReplacedProfile::drop;
    for (const auto& c : cases) {
      const std::string name = std::string(c.step) + ":" + std::to_string(c.count) + (drop ? " drop" : " keep") +
                               (c.recovery_cut ? std::string(" recovery cut at ") + *c.recovery_cut : "") +
                               (c.then == Then::restore_again ? " then restored again" : "");
      if (!drop && std::string_view(c.step) == "backup-dropped") continue;  // a kept backup is never dropped
      test::TempFolder folder;
      const auto profile = folder.path() / "user-data";
      make_local_profile(profile);
      // A profile already at the restored revision is dropped after the swap; a dirty one is kept.
      const std::string state_before = drop ? "4" : "dirty";
      write_file(folder.path() / ".user-data-sync-state", state_before);

      // Every run is cut off, including a cut at "journal". The journal must still exist
      // afterwards, so that step is reported only after the journal is written.
      EXPECT_THROW((void)install_restored_profile(profile, *archive, replaced, 4, cut_at(c.step, c.count)), CutOff)
          << name;
      ASSERT_TRUE(read_journal(folder.path()).value().has_value()) << name;
      if (c.recovery_cut) {
        EXPECT_THROW((void)finish_interrupted_restore(folder.path(), cut_at(*c.recovery_cut)), CutOff) << name;
      }
      if (c.then == Then::recover) {
        auto finished = finish_interrupted_restore(folder.path());
        ASSERT_TRUE(finished.has_value()) << name << ": " << finished.error();
        EXPECT_EQ(test::tree_of(profile), c.forward ? new_tree : old_tree) << name;
        // A rollback restores the sync state the account had before, dirty or not. A roll forward
        // writes the restored revision.
        EXPECT_EQ(read_state(folder.path()), c.forward ? "4" : state_before) << name;
      } else {
        auto restored = install_restored_profile(profile, *archive, replaced, 4);
        ASSERT_TRUE(restored.has_value()) << name << ": " << restored.error();
        EXPECT_EQ(test::tree_of(profile), new_tree) << name;
        EXPECT_EQ(read_state(folder.path()), "4") << name;
      }
      const auto left = hidden_entries(folder.path());
      if (drop) {
        EXPECT_TRUE(left.empty()) << name << ": " << (left.empty() ? "" : left.front());
      } else {
        // Each replaced profile's synced data stays in a backup folder; the
        // old one's once it was replaced.
        std::set<std::string> kept;
        for (const auto& entry : left) {
          EXPECT_TRUE(entry.starts_with(".user-data-backup-")) << name << ": " << entry;
          kept.insert(test::read_whole(folder.path() / entry / "Default/Cookies"));
        }
        // In keep mode, a backup holding "local cookies" exists exactly when the old profile was
        // replaced: after a forward recovery or a second full restore.
        EXPECT_EQ(kept.contains("local cookies"), c.forward || c.then == Then::restore_again) << name;
      }
      // Once finished there is nothing left to finish.
      EXPECT_FALSE(read_journal(folder.path()).value().has_value()) << name;
    }
  }
}

// A folder with no journal, a missing folder and the root path all count as nothing to finish. The
// three bad journals are empty, unreadable, and a correct header with an unknown phase. Each must
// fail with the same message, and the journal stays.
TEST(RestoreRecovery, NothingToFinishAndUnreadableJournals) {
  test::TempFolder folder;
  EXPECT_TRUE(finish_interrupted_restore(folder.path()).has_value());
  EXPECT_TRUE(finish_interrupted_restore(folder.path() / "missing").has_value());
  EXPECT_TRUE(finish_interrupted_restore_of("/").has_value());

  // A journal that is not one is reported and kept, so nothing is guessed.
  const std::string bad[] = {"", "garbage", "ostrelin profile restore 1\nphase: later\n"};
  for (const auto& text : bad) {
    write_file(folder.path() / ".user-data-restore.journal", text);
    auto finished = finish_interrupted_restore(folder.path());
    ASSERT_FALSE(finished.has_value()) << text;
    EXPECT_EQ(finished.error(), "浏览器数据恢复记录无效");
    EXPECT_TRUE(fs::exists(folder.path() / ".user-data-restore.journal"));
  }
}

// Account "a" is cut at its second move, so it rolls back fully, and keep mode leaves no backup.
// Account "b" has an unreadable journal and produces exactly one diagnostics line. The plain file
// "not-a-folder" is skipped without any message.
TEST(RestoreRecovery, StartUpFinishesEveryAccountAndReportsTheOnesItCannot) {
  test::TempFolder data;
  const auto accounts = data.path() / "accounts";
  const auto archive = test::gzip(test::raw_tar({{"Default/Cookies", "remote"}}));
  // One account cut off while sorting, one whose journal is unreadable.
  make_local_profile(accounts / "a/user-data");
  const auto before = test::tree_of(accounts / "a/user-data");
  EXPECT_THROW(
      (void)install_restored_profile(accounts / "a/user-data", archive, ReplacedProfile::keep, 1, cut_at("moved", 2)),
      CutOff);
  write_file(accounts / "b/.user-data-restore.journal", "garbage");
  write_file(accounts / "not-a-folder", "");

  std::ostringstream diagnostics;
  finish_interrupted_restores(accounts, diagnostics);
  EXPECT_EQ(test::tree_of(accounts / "a/user-data"), before);
  EXPECT_EQ(hidden_entries(accounts / "a"), std::vector<std::string>{});
  EXPECT_EQ(diagnostics.str(),
            "interrupted profile restore in " + (accounts / "b").string() + " not finished: 浏览器数据恢复记录无效\n");
}

}  // namespace
