// The disk cache folder of a headless cookie session on a profile whose
// browser's own cache folder is not known: "ostrelin-cookie-cache-<pid>-XXXXXX"
// in the user's own temporary folder (`common::paths::user_temp_dir`, never a
// $TMPDIR another user could reach into), removed with what it holds when
// dropped. A program killed during such a session leaves its folder behind:
// each new one first removes the folders whose program no longer runs.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/io/files.hpp"

namespace runtime_engine::cookies {

inline constexpr std::string_view kCacheFolderPrefix = "ostrelin-cookie-cache-";

class SessionCacheFolder {
 public:
  // Error: why no folder could be made (the user temporary folder's text,
  // or the system's).
  static std::expected<SessionCacheFolder, std::string> create();

  SessionCacheFolder(SessionCacheFolder&& other) noexcept;
  SessionCacheFolder& operator=(SessionCacheFolder&&) = delete;
  ~SessionCacheFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit SessionCacheFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// Removes from the folder open as `folder` every cache folder of this user
// whose program is not running (its name carries no process id, or one of a
// process that has ended); the folders of this program and of other running
// ones stay.
void remove_leftover_cache_folders(const common::files::Descriptor& folder);

}  // namespace runtime_engine::cookies
