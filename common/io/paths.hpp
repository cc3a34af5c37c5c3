// Per-user folders of the application (XDG base directories) and the
// temporary folder.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace common::paths {

// The application's identifier, the name of its data and cache folders.
inline constexpr std::string_view kApplicationId = "com.ostrelin.desktop";

// $XDG_DATA_HOME (else $HOME/.local/share) / the application's identifier.
std::expected<std::filesystem::path, std::string> app_data_dir();
// $XDG_CACHE_HOME (else $HOME/.cache) / the application's identifier.
std::expected<std::filesystem::path, std::string> app_cache_dir();
// $TMPDIR when set and not empty, else /tmp.
std::filesystem::path temp_dir();
// This user's private folder "<identifier>-<uid>" in `temp_dir()`: made with
// mode 0700 when missing, and used only when it is a folder (not a link)
// that this user owns and nobody else may enter. Error: a text naming it.
std::expected<std::filesystem::path, std::string> private_temp_dir(std::string_view identifier = kApplicationId);
// The user's own temporary folder, where this user's programs find each
// other's files: $TMPDIR, else $XDG_RUNTIME_DIR (the per-user runtime
// folder), the first that is set, not empty and not open to other users'
// writes (a missing folder counts as the user's: using it fails later);
// otherwise, as when $TMPDIR is the shared /tmp, `private_temp_dir()`.
std::expected<std::filesystem::path, std::string> user_temp_dir();

// The value of an environment variable; none when unset (an empty value is
// a value).
std::optional<std::string> environment_variable(const char* name);

}  // namespace common::paths
