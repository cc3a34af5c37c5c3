// Per-user folders of the application (XDG base directories), the temporary
// folder, the user's private folder for the files by which this user's
// programs find each other, and the running program's path.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/io/files.hpp"

namespace common::paths {

// The application's identifier, the name of its data and cache folders.
inline constexpr std::string_view kApplicationId = "com.ostrelin.desktop";

// $XDG_DATA_HOME (else $HOME/.local/share) / the application's identifier.
std::expected<std::filesystem::path, std::string> app_data_dir();
// $XDG_CACHE_HOME (else $HOME/.cache) / the application's identifier.
std::expected<std::filesystem::path, std::string> app_cache_dir();
// $TMPDIR when it names an absolute path, else /tmp.
std::filesystem::path temp_dir();

// A folder of this user's own, held open as it was checked, and the folders
// passed over on the way to it: "<folder> <what is wrong with it>" for each
// one that was named or expected but not fit to use (an unset variable is
// not one of them, nor a $TMPDIR that is a shared temporary folder, such as
// /tmp, where the private folder is made).
struct UserFolder {
  std::filesystem::path path;
  std::vector<std::string> passed_over;
  // The folder as it was checked (O_PATH): what is made in it goes through
  // this, never through `path` looked up again.
  common::files::Descriptor handle;

  // The folders passed over in one line ("; " between them).
  std::string why() const;
};

// The user's private folder for sockets, locks and discovery files, the first
// of these that is private to the user (0700, not a link) on a path where no
// other user can rename anything (`open_checked_folder`): $XDG_RUNTIME_DIR
// when it names an absolute path (a relative one is passed over);
// the folder "<application id>-<uid>" in `temp_dir()`, made 0700 when
// missing, when that folder is the system's or the user's (and sticky, if
// others may write into it); "run" in `app_cache_dir()`, made 0700 when
// missing, for when another user took the name in the temporary folder first
// or owns that folder. Two programs of the user with the same environment
// find the same folder. Error: a text naming every folder tried and what is
// wrong with it.
std::expected<UserFolder, std::string> user_runtime_dir();

// The user's own temporary folder, where this user's programs find each
// other's files: $TMPDIR when set, not empty, an absolute path, the user's,
// not open to other users' writes and on a path no other user can rename
// anything on; otherwise, as when $TMPDIR is the shared /tmp,
// `user_runtime_dir()`. A $TMPDIR that is missing, relative or not fit to
// use is passed over, and then holds no private folder either (a relative
// one leaves /tmp for it).
std::expected<UserFolder, std::string> user_temp_dir();

// The running program's own path (/proc/self/exe). Error: the system's text.
std::expected<std::filesystem::path, std::string> running_program();

// The value of an environment variable; none when unset (an empty value is
// a value).
std::optional<std::string> environment_variable(const char* name);

}  // namespace common::paths
