// File helpers: atomic replacement and folder creation.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace common::files {

// Who may read the replaced file.
enum class Access {
  shared,   // 0666 before the process's file-creation mask
  owner,    // 0600: credentials and other secrets
};

// Replaces `target` with `content` atomically: a sibling temporary file is
// created exclusively (never through an existing file or link), written,
// flushed to disk, renamed onto the target, and the folder is flushed. On any
// failure the temporary file is removed and the target is left as it was.
std::expected<void, std::error_code> replace_atomically(const std::filesystem::path& target, std::string_view content,
                                                        Access access);

// Creates `folder` with all missing parents, mode 0777 before the file-creation
// mask. An existing folder is fine.
std::expected<void, std::error_code> create_folders(const std::filesystem::path& folder);

// Writes `content` to `path`, creating the file (0666 before the mask) or
// truncating it. Not atomic: for files that only this program reads back.
std::expected<void, std::error_code> write_file(const std::filesystem::path& path, std::string_view content);

// Reads a whole file.
std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path);

// The operating system's text for an error, for messages shown to the user.
std::string error_text(const std::error_code& error);

}  // namespace common::files
