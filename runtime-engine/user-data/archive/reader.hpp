// Unpacking a downloaded profile archive into a fresh restore folder. Every
// entry is checked before anything is written for it: regular files only,
// safe relative names in strictly ascending byte order, bounded counts and
// sizes, and a bounded decompressed stream. Files are created new (never
// through an existing file or link) with mode 0600.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace runtime_engine::user_data {

// The decompressed stream may not reach this many bytes.
inline constexpr std::uint64_t decompression_budget = 335'544'321;

// Unpacks the archive bytes into `folder`, which must exist. On failure the
// files written so far stay; the caller removes the folder.
std::expected<void, std::string> extract_archive(std::string_view archive, const std::filesystem::path& folder);

}  // namespace runtime_engine::user_data
