#include "common/io/folder_check.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include <fmt/format.h>

namespace common::paths {

namespace {

namespace fs = std::filesystem;

// As many links as the system follows in one path.
constexpr int kLinkLimit = 40;

std::optional<std::string> foreign_owner(const struct stat& info) {
  if (info.st_uid != 0 && info.st_uid != ::geteuid()) return fmt::format("belongs to uid {}", info.st_uid);
  return std::nullopt;
}

std::optional<std::string> shared_fault(const struct stat& info) {
  if (auto owner = foreign_owner(info)) return owner;
  if ((info.st_mode & 0022) != 0 && (info.st_mode & S_ISVTX) == 0) {
    return fmt::format("lets other users rename what it holds (mode {:04o})", info.st_mode & 07777);
  }
  return std::nullopt;
}

// Why the folder cannot be reached through `path`: the system's `error`.
std::string cannot_open(const fs::path& path, int error) {
  return fmt::format("lies in {}, which cannot be opened: {}", path.string(), std::strerror(error));
}

std::string missing_or(int error) { return error == ENOENT ? std::string("does not exist") : std::strerror(error); }

// What keeps the folder open as `info` from being what `kind` asks.
std::optional<std::string> folder_fault(const struct stat& info, FolderKind kind) {
  if (!S_ISDIR(info.st_mode)) return std::string("is not a folder");
  if (info.st_uid != ::geteuid()) return fmt::format("belongs to uid {}", info.st_uid);
  const mode_t closed_to = kind == FolderKind::private_to_user ? 0077 : 0022;
  if ((info.st_mode & closed_to) != 0) {
    return fmt::format("is open to other users (mode {:04o})", info.st_mode & 07777);
  }
  return std::nullopt;
}

// A folder reached on the walk, open, and its path with the links on the way
// resolved.
struct Reached {
  files::Descriptor at;
  fs::path path;
};

// The parts of `path` to walk, in order ("/" and empty parts left out).
void put_in_front(std::deque<std::string>& parts, const fs::path& path) {
  std::vector<std::string> ahead;
  for (const auto& part : path.relative_path()) {
    if (!part.empty()) ahead.push_back(part.string());
  }
  parts.insert(parts.begin(), ahead.begin(), ahead.end());
}

// The walk from "/" to the folder: every folder it enters must let no other
// user rename what it holds, and every link it follows must lie in such a
// folder and be root's or the user's, for the owner of an entry may replace
// it even in a sticky folder.
class Walk {
 public:
  explicit Walk(FolderKind kind) : kind_(kind) {}

  std::expected<files::Descriptor, std::string> to(const fs::path& folder) {
    std::error_code error;
    const fs::path named = fs::absolute(folder, error).lexically_normal();
    if (error) return std::unexpected(error.message());
    std::deque<std::string> parts;
    put_in_front(parts, named);
    if (parts.empty()) return std::unexpected(std::string("is the root folder"));
    if (auto entered = enter(files::Descriptor(::open("/", kOpenFolder)), "/"); !entered) {
      return std::unexpected(std::move(entered).error());
    }
    int links = 0;
    while (!parts.empty()) {
      const std::string part = std::move(parts.front());
      parts.pop_front();
      if (part == ".") continue;
      if (part == "..") {
        if (reached_.size() > 1) reached_.pop_back();
        continue;
      }
      const bool last = parts.empty();
      const fs::path path = reached_.back().path / part;
      files::Descriptor entry(::openat(reached_.back().at.get(), part.c_str(), kOpenEntry));
      struct stat info {};
      if (!entry || ::fstat(entry.get(), &info) != 0) {
        const int error = errno;
        if (last) return std::unexpected(missing_or(error));
        if (error == ENOENT) return std::unexpected(fmt::format("lies in {}, which does not exist", path.string()));
        return std::unexpected(cannot_open(path, error));
      }
      if (S_ISLNK(info.st_mode)) {
        if (last && kind_ == FolderKind::private_to_user) return std::unexpected(std::string("is a link"));
        if (auto owner = foreign_owner(info)) {
          return std::unexpected(fmt::format("leads through the link {}, which {}", path.string(), *owner));
        }
        if (++links > kLinkLimit) return std::unexpected(std::string(std::strerror(ELOOP)));
        auto target = link_target(entry);
        if (!target)
          return std::unexpected(fmt::format("leads through the link {}, which {}", path.string(), target.error()));
        if (target->is_absolute()) reached_.resize(1);
        put_in_front(parts, *target);
        continue;
      }
      if (!S_ISDIR(info.st_mode)) {
        if (last) return std::unexpected(std::string("is not a folder"));
        return std::unexpected(fmt::format("lies in {}, which is not a folder", path.string()));
      }
      if (last) {
        reached_.push_back({std::move(entry), path});
      } else if (auto entered = enter(std::move(entry), path); !entered) {
        return std::unexpected(std::move(entered).error());
      }
    }
    if (reached_.size() < 2) return std::unexpected(std::string("is the root folder"));
    // What was opened counts, whatever the name holds a moment later.
    struct stat info {};
    if (::fstat(reached_.back().at.get(), &info) != 0) return std::unexpected(std::string(std::strerror(errno)));
    if (auto fault = folder_fault(info, kind_)) return std::unexpected(std::move(*fault));
    return std::move(reached_.back().at);
  }

 private:
  static constexpr int kOpenFolder = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  static constexpr int kOpenEntry = O_PATH | O_NOFOLLOW | O_CLOEXEC;

  // Goes into `folder`, a folder the walk passes through.
  std::expected<void, std::string> enter(files::Descriptor folder, const fs::path& path) {
    struct stat info {};
    if (!folder || ::fstat(folder.get(), &info) != 0) return std::unexpected(cannot_open(path, errno));
    if (auto fault = shared_fault(info))
      return std::unexpected(fmt::format("lies in {}, which {}", path.string(), *fault));
    reached_.push_back({std::move(folder), path});
    return {};
  }

  // The target of the link open as `link`, read from what was opened.
  static std::expected<fs::path, std::string> link_target(const files::Descriptor& link) {
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(link.get(), "", target, sizeof target);
    if (length < 0) return std::unexpected(std::string("cannot be read: ") + std::strerror(errno));
    if (static_cast<std::size_t>(length) == sizeof target) return std::unexpected(std::string("names too long a path"));
    return fs::path(std::string(target, static_cast<std::size_t>(length)));
  }

  FolderKind kind_;
  std::vector<Reached> reached_;
};

}  // namespace

std::expected<files::Descriptor, std::string> open_checked_folder(const fs::path& folder, FolderKind kind) {
  return Walk(kind).to(folder);
}

std::optional<std::string> shared_folder_fault(const fs::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return std::nullopt;
  return shared_fault(info);
}

fs::path through(const files::Descriptor& folder, std::string_view name) {
  return fmt::format("/proc/self/fd/{}/{}", folder.get(), name);
}

}  // namespace common::paths
