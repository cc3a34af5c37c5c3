/*
 * Sorts an unpacked restore folder against the live profile using the upload rule (upload_allowed,
 * upload_allows_all_below). filter_restore_tree deletes from the restore folder what the rule does
 * not allow, and preserve_local_files moves each local entry the rule does not carry into it,
 * recording every move. rollback_preserved undoes those moves from the record, while
 * return_local_files finds the same entries again by walking the restore folder. All of them read
 * folders through list_entries and move through move_below.
 */
#include "runtime-engine/user-data/restore_tree.hpp"

#include <algorithm>

#include "common/io/files.hpp"
#include "common/utf8.hpp"
#include "runtime-engine/user-data/archive/paths.hpp"
#include "runtime-engine/user-data/archive/writer.hpp"

namespace runtime_engine::user_data {

namespace fs = std::filesystem;

namespace {

// `status` comes from symlink_status, so a link to a folder is not a folder here and is handled as
// a file.
struct LocalEntry {
  fs::path path;
  std::string relative;
  fs::file_status status;
  bool is_folder() const { return fs::is_directory(status); }
};

// The entries of `folder` with their relative paths ("/" separators) and
// their own metadata (links not followed).
std::expected<std::vector<LocalEntry>, std::string> list_entries(const fs::path& root, const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return std::unexpected(profile_io_error(error));
  std::vector<LocalEntry> out;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return std::unexpected(profile_io_error(error));
    // Relative to `root`, not to `folder`, so nested calls still match the rule with whole paths,
    // e.g. root/Default/Cache gives "Default/Cache".
    std::string relative = it->path().lexically_relative(root).string();
    // A path that is not valid UTF-8 fails the whole listing rather than being matched against the
    // rule as broken text.
    if (!common::text::is_valid_utf8(relative)) return std::unexpected(std::string("浏览器数据路径不是有效文本"));
    std::replace(relative.begin(), relative.end(), '\\', '/');
    auto status = it->symlink_status(error);
    if (error) return std::unexpected(profile_io_error(error));
    out.push_back({it->path(), std::move(relative), status});
  }
  // A failed increment can end the loop without the check inside it running, so the error is
  // checked once more here.
  if (error) return std::unexpected(profile_io_error(error));
  return out;
}

EntryKind kind_of(const LocalEntry& entry) { return entry.is_folder() ? EntryKind::folder : EntryKind::file; }

std::string not_a_folder(const fs::path& path, const fs::file_status& status) {
  if (fs::is_symlink(status)) return "浏览器数据路径类型冲突：预期普通目录，不能是符号链接：" + path.string();
  return "浏览器数据路径类型冲突：预期普通目录：" + path.string();
}

// Moves `entry` to the same relative path below `into`; answers where it went.
std::expected<fs::path, std::string> move_below(const LocalEntry& entry, const fs::path& into) {
  const auto target = into / entry.relative;
  if (!target.has_parent_path()) return std::unexpected(std::string("浏览器数据目录无效"));
  // The restore folder may lack the parents of a deep entry, so they are created before the single
  // rename.
  if (auto made = common::files::create_folders(target.parent_path()); !made) {
    return std::unexpected(profile_io_error(made.error()));
  }
  std::error_code error;
  fs::rename(entry.path, target, error);
  if (error) return std::unexpected(profile_io_error(error));
  return target;
}

}  // namespace

// Allowed folders are descended into only when the rule does not allow everything below them; a
// disallowed folder is removed whole.
std::expected<void, std::string> filter_restore_tree(const fs::path& root, const fs::path& folder) {
  auto entries = list_entries(root, folder);
  if (!entries) return std::unexpected(entries.error());
  for (const auto& entry : *entries) {
    if (upload_allowed(entry.relative, kind_of(entry))) {
      if (entry.is_folder() && !upload_allows_all_below(entry.relative)) {
        if (auto kept = filter_restore_tree(root, entry.path); !kept) return kept;
      }
      continue;
    }
    std::error_code error;
    if (entry.is_folder()) {
      fs::remove_all(entry.path, error);
    } else {
      fs::remove(entry.path, error);
    }
    if (error) return std::unexpected(profile_io_error(error));
  }
  return {};
}

std::expected<void, std::string> preserve_local_files(const fs::path& root, const fs::path& folder,
                                                      const fs::path& restore, PreservedList& preserved,
                                                      const RestoreSteps& steps) {
  std::error_code error;
  const auto status = fs::symlink_status(folder, error);
  if (error) return std::unexpected(profile_io_error(error));
  // The starting folder must be a real folder, not a link, before anything inside it moves.
  if (!fs::is_directory(status)) return std::unexpected(not_a_folder(folder, status));

  auto entries = list_entries(root, folder);
  if (!entries) return std::unexpected(entries.error());
  for (const auto& entry : *entries) {
    const bool folder_allowed = upload_allowed(entry.relative, EntryKind::folder);
    // A path the rule expects as a folder but that is a file or link aborts the sort, with the
    // moves made so far still in `preserved`.
    if (folder_allowed && !entry.is_folder()) return std::unexpected(not_a_folder(entry.path, entry.status));
    // Files the archive carries are replaced by the swap, so they stay.
    if (upload_allowed(entry.relative, EntryKind::file)) continue;
    if (folder_allowed) {
      // The synced data folders stay whole with the replaced profile.
      if (entry.relative.ends_with("/Local Storage") || entry.relative.ends_with("/IndexedDB")) continue;
      if (auto kept = preserve_local_files(root, entry.path, restore, preserved, steps); !kept) return kept;
      continue;
    }
    auto moved = move_below(entry, restore);
    if (!moved) return std::unexpected(moved.error());
    // Recorded only after the rename succeeds, so rollback_preserved undoes exactly the moves that
    // happened.
    preserved.emplace_back(entry.path, *moved);
    reached(steps, "moved");
  }
  return {};
}

std::expected<void, std::string> return_local_files(const fs::path& root, const fs::path& folder,
                                                    const fs::path& profile, const RestoreSteps& steps) {
  auto entries = list_entries(root, folder);
  if (!entries) return std::unexpected(entries.error());
  for (const auto& entry : *entries) {
    // What the archive brought: files the rule carries and the folders that hold them.
    if (upload_allowed(entry.relative, EntryKind::file)) continue;
    if (upload_allowed(entry.relative, EntryKind::folder)) {
      // An allowed folder path that is a file here holds nothing moved, so it is skipped.
      if (!entry.is_folder()) continue;
      if (auto back = return_local_files(root, entry.path, profile, steps); !back) return back;
      continue;
    }
    if (auto moved = move_below(entry, profile); !moved) return std::unexpected(moved.error());
    reached(steps, "returned");
  }
  return {};
}

std::expected<void, std::string> rollback_preserved(const PreservedList& preserved) {
  // Last first, so the moves are undone in reverse order; on failure the entries not yet renamed
  // stay in the restore folder, where return_local_files can still find them.
  for (auto it = preserved.rbegin(); it != preserved.rend(); ++it) {
    std::error_code error;
    fs::rename(it->second, it->first, error);
    if (error) return std::unexpected("恢复本地浏览器文件失败: " + common::files::error_text(error));
  }
  return {};
}

}  // namespace runtime_engine::user_data
