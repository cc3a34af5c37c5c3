/*
 * Makes a per-run disk cache folder for cookie sessions and clears stale ones. create resolves the
 * user's temporary folder and first removes this user's prefixed folders whose embedded process id
 * no longer runs. It then makes a fresh folder with mkdtemp, named with this process id and a
 * random tail. The object owns that path: a move empties the source, and the destructor removes
 * the tree only while a path is held.
 */
#include "runtime-engine/cookies/cache_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <utility>

#include "common/io/folder_check.hpp"
#include "common/io/paths.hpp"
#include "common/io/remove_tree.hpp"

namespace runtime_engine::cookies {

namespace {

// The process id a cache folder's name carries, none for a name without one.
std::optional<pid_t> owner_process(std::string_view name) {
  // Callers have already matched the prefix, so the rest begins at the process id: "…-4321-abc123"
  // gives 4321.
  std::string_view rest = name.substr(kCacheFolderPrefix.size());
  pid_t pid = 0;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  // The digits must be followed by a dash, so a bare "4321" with nothing after it is refused.
  if (error != std::errc() || end == rest.data() || end == rest.data() + rest.size() || *end != '-' || pid <= 0)
    return std::nullopt;
  return pid;
}

// Signal 0 only tests whether the process exists. EPERM means it exists but belongs to another
// user, so it counts as running. This program's own id always counts.
bool runs(pid_t pid) { return pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

void remove_leftover_cache_folders(const common::files::Descriptor& folder) {
  // A separate descriptor is opened because closedir closes the one given to fdopendir, and the
  // caller's descriptor must stay open.
  const int listing = ::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (!entries) {
    ::close(listing);
    return;
  }
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(kCacheFolderPrefix)) continue;
    struct stat info {};
    // Links are not followed, so a link named like a cache folder is not a directory and is left
    // alone.
    if (::fstatat(listing, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) continue;
    // A folder whose name gives no process id is removed, the same as one whose process has ended.
    if (auto pid = owner_process(name); pid && runs(*pid)) continue;
    (void)common::files::remove_tree_at(listing, entry->d_name);
  }
  ::closedir(entries);
}

std::expected<SessionCacheFolder, std::string> SessionCacheFolder::create() {
  auto folder = common::paths::user_temp_dir();
  if (!folder) return std::unexpected(std::move(folder).error());
  remove_leftover_cache_folders(folder->handle);
  // Made through the folder as it was checked; the browser is given its path,
  // on which no other user can rename anything.
  const std::string name = std::string(kCacheFolderPrefix) + std::to_string(::getpid()) + "-XXXXXX";
  std::string pattern = common::paths::through(folder->handle, name).string();
  // mkdtemp replaces the six X's in place and creates the folder with owner-only access. On
  // failure the system's error text is returned.
  if (!::mkdtemp(pattern.data())) return std::unexpected(common::files::error_text({errno, std::generic_category()}));
  // The kept path joins the folder's plain path with the generated name, not the descriptor-based
  // path used to create it.
  return SessionCacheFolder(folder->path / std::filesystem::path(pattern).filename());
}

// The moved-from object is left with an empty path, so only one destructor removes the folder.
SessionCacheFolder::SessionCacheFolder(SessionCacheFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}

SessionCacheFolder::~SessionCacheFolder() {
  if (!path_.empty()) (void)common::files::remove_tree(path_);
}

}  // namespace runtime_engine::cookies
