/*
 * Writes, reads and removes a restore's journal, a small text file in the profile's parent folder.
 * write_journal lays the fields out line by line after a format line. parse accepts only that
 * exact layout, so an edited or truncated file reads as kUnreadable instead of as a partial
 * journal. profile_place gives the parent folder that every journal path is built from.
 */
#include "runtime-engine/user-data/restore_journal.hpp"

#include <charconv>
#include <string_view>

#include <fmt/format.h>

#include "common/io/files.hpp"

namespace runtime_engine::user_data {

namespace fs = std::filesystem;

namespace {

// The first line names the format; the profile's name comes last and runs to
// the end, so any name a folder may have fits.
constexpr std::string_view kFirstLine = "ostrelin profile restore 1\n";
constexpr std::string_view kUnreadable = "浏览器数据恢复记录无效";

std::string_view phase_text(RestorePhase phase) {
  switch (phase) {
    case RestorePhase::unpack: return "unpack";
    case RestorePhase::sort: return "sort";
    case RestorePhase::swap: return "swap";
  }
  // Reached only for a value outside the three enumerators.
  return "unpack";
}

std::optional<RestorePhase> phase_from(std::string_view text) {
  for (auto phase : {RestorePhase::unpack, RestorePhase::sort, RestorePhase::swap}) {
    if (text == phase_text(phase)) return phase;
  }
  return std::nullopt;
}

// Takes "<key>: <value>\n" off the front of `text`; none when it is not there.
std::optional<std::string_view> take_line(std::string_view& text, std::string_view key) {
  // For key "phase" and text "phase: swap\nstamp: 1\n...", this gives "swap" and leaves text at
  // "stamp: 1\n...". A line with no newline after it gives none.
  const std::string prefix = std::string(key) + ": ";
  if (!text.starts_with(prefix)) return std::nullopt;
  const auto end = text.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  auto value = text.substr(prefix.size(), end - prefix.size());
  text.remove_prefix(end + 1);
  return value;
}

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Fields must come in the order write_journal writes them; a missing, reordered or unknown line
// fails the parse.
std::optional<RestoreJournal> parse(std::string_view text) {
  if (!text.starts_with(kFirstLine)) return std::nullopt;
  text.remove_prefix(kFirstLine.size());
  RestoreJournal journal;
  auto phase = take_line(text, "phase");
  auto stamp = take_line(text, "stamp");
  auto revision = take_line(text, "revision");
  auto replaced = take_line(text, "replaced");
  if (!phase || !stamp || !revision || !replaced) return std::nullopt;
  auto known = phase_from(*phase);
  if (!known || !all_digits(*stamp) || !all_digits(*revision)) return std::nullopt;
  journal.phase = *known;
  journal.stamp = std::string(*stamp);
  // all_digits has ruled out signs and spaces. from_chars still refuses a revision beyond the
  // range of uint64_t instead of wrapping it.
  auto [end, error] = std::from_chars(revision->data(), revision->data() + revision->size(), journal.revision);
  if (error != std::errc() || end != revision->data() + revision->size()) return std::nullopt;
  if (*replaced != "keep" && *replaced != "drop") return std::nullopt;
  journal.replaced = *replaced == "drop" ? ReplacedProfile::drop : ReplacedProfile::keep;
  constexpr std::string_view kProfile = "profile: ";
  if (!text.starts_with(kProfile)) return std::nullopt;
  // The rest of the file, newlines included, is the name. It must be a single entry name: not
  // empty, ".", ".." or containing a separator.
  journal.profile_name = std::string(text.substr(kProfile.size()));
  const fs::path name(journal.profile_name);
  if (journal.profile_name.empty() || name.has_parent_path() || name == "." || name == "..") return std::nullopt;
  return journal;
}

}  // namespace

std::optional<ProfilePlace> profile_place(const fs::path& given) {
  // Trailing slashes go first, so "a/b//" gives profile "a/b" with parent "a", and "b" gives
  // parent ".". "/" and "///" give none.
  std::string text = given.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  if (text.empty() || text == "/") return std::nullopt;
  fs::path profile(text);
  auto parent = profile.parent_path();
  return ProfilePlace{profile, parent.empty() ? fs::path(".") : parent};
}

fs::path RestoreJournal::restore_folder(const fs::path& parent) const {
  return parent / (".user-data-restore-" + stamp);
}

fs::path RestoreJournal::backup_folder(const fs::path& parent) const { return parent / (".user-data-backup-" + stamp); }

std::expected<void, std::error_code> write_journal(const fs::path& parent, const RestoreJournal& journal) {
  // The profile line comes last with no newline after it, because parse reads the name to the end
  // of the file.
  const auto text = fmt::format("{}phase: {}\nstamp: {}\nrevision: {}\nreplaced: {}\nprofile: {}", kFirstLine,
                                phase_text(journal.phase), journal.stamp, journal.revision,
                                journal.replaced == ReplacedProfile::drop ? "drop" : "keep", journal.profile_name);
  return common::files::replace_atomically(parent / kRestoreJournalName, text, common::files::Access::owner);
}

std::expected<std::optional<RestoreJournal>, std::string> read_journal(const fs::path& parent) {
  auto text = common::files::read_file(parent / kRestoreJournalName);
  if (!text) {
    // Only a missing file means there is nothing to recover; any other read error is returned as
    // its text.
    if (text.error() == std::errc::no_such_file_or_directory) return std::optional<RestoreJournal>{};
    return std::unexpected(common::files::error_text(text.error()));
  }
  auto journal = parse(*text);
  if (!journal) return std::unexpected(std::string(kUnreadable));
  return journal;
}

std::expected<void, std::error_code> remove_journal(const fs::path& parent) {
  std::error_code error;
  // fs::remove reports no error for a missing file. The folder is then flushed so the removal
  // reaches disk.
  fs::remove(parent / kRestoreJournalName, error);
  if (error) return std::unexpected(error);
  return common::files::sync_folder(parent);
}

}  // namespace runtime_engine::user_data
