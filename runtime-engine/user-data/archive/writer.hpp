// Packing a browser profile into a capped, reproducible tar.gz archive held
// in memory. Only the entries the path rules allow are packed, in ascending
// byte order of their relative paths, with normalised headers, so the same
// files always give the same bytes. All functions block (file I/O, sleeps).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace runtime_engine::user_data {

// The limits of one archive.
inline constexpr std::size_t max_packed_files = 100'000;
inline constexpr std::uint64_t max_packed_bytes = 268'435'456;  // sum of the files' sizes
inline constexpr std::uint64_t max_tar_bytes = 335'544'320;     // uncompressed tar stream
inline constexpr std::uint64_t max_archive_bytes = 67'108'864;  // compressed archive

// One file to pack: its relative path ("/" separators) and its full path.
struct CollectedFile {
  std::string relative;
  std::filesystem::path full;
};

// Appends every file to pack below `folder` (inside `profile`) to `files`.
// Links are skipped; an allowed entry with an unsafe name, an allowed special
// file or the 100,001st file fails the walk with its message.
std::expected<void, std::string> collect_files(const std::filesystem::path& profile,
                                               const std::filesystem::path& folder, std::vector<CollectedFile>& files);

// One attempt: walk, sort, and pack through the capped writer chain. A file
// that changes while it is read fails with "浏览器文件在打包期间发生变化".
std::expected<std::string, std::string> pack_profile_once(const std::filesystem::path& profile);

// `pack_profile_once`, repeated up to five times (after 100, 200, 400 and
// 800 ms) while the failure is a change of the files.
std::expected<std::string, std::string> pack_profile(const std::filesystem::path& profile);

// The message for a file-system error met while reading a profile: a missing
// file or folder reads as a change of the profile (and so is retried).
std::string profile_io_error(const std::error_code& error);

}  // namespace runtime_engine::user_data
