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
// The user's own temporary folder: $TMPDIR when set and not empty, else
// $XDG_RUNTIME_DIR (the per-user runtime folder) when set and not empty,
// else /tmp. Programs that must find each other's files agree on it.
std::filesystem::path user_temp_dir();

// The value of an environment variable; none when unset (an empty value is
// a value).
std::optional<std::string> environment_variable(const char* name);

}  // namespace common::paths
