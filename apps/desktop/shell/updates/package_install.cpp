/*
 * Installs a gzip tar package. It unpacks the package with libarchive into a new sibling of the
 * program folder and swaps that sibling in with `swap_folder`. `install_package` first checks the
 * marker file and write access. It then unpacks below the staging folder's canonical path and
 * checks that the copy holds the marker and an executable at the running program's relative path.
 * Only then does it swap and remove the old copy. Each failure before a successful swap removes
 * the staging folder.
 */
#include "apps/desktop/shell/updates/package_install.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include <fmt/format.h>

#include "apps/desktop/shell/updates/folder_swap.hpp"
#include "common/io/files.hpp"
#include "common/io/remove_tree.hpp"
#include "common/uuid.hpp"

namespace shell::updates {

namespace {

namespace fs = std::filesystem;

struct ReadFree {
  // Deleters so each libarchive handle is freed on every early return.
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree {
  void operator()(archive* a) const { archive_write_free(a); }
};

std::string system_text(int error) {
  return common::files::error_text(std::error_code(error, std::generic_category()));
}

// A path inside the archive that stays inside the folder it is unpacked into.
bool contained(std::string_view name) {
  // Empty and absolute names are refused. "a/../b" is refused for its ".." part even though it
  // would stay inside.
  if (name.empty() || name.front() == '/') return false;
  for (const auto& part : fs::path(name)) {
    if (part == "..") return false;
  }
  return true;
}

std::expected<void, std::string> unpack(std::string_view package, const fs::path& into) {
  auto fail = [](archive* a) {
    // libarchive's message may be null; then only the fixed prefix is shown.
    return std::unexpected(fmt::format("更新包解压失败：{}", archive_error_string(a) ? archive_error_string(a) : ""));
  };
  std::unique_ptr<archive, ReadFree> reader(archive_read_new());
  std::unique_ptr<archive, WriteFree> writer(archive_write_disk_new());
  if (!reader || !writer) return std::unexpected(std::string("更新包解压失败"));
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  // Keeps times and permission bits, and has libarchive itself refuse writes through symlinks or
  // paths with "..", in addition to the checks below.
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                   ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  if (archive_read_open_memory(reader.get(), package.data(), package.size()) != ARCHIVE_OK) return fail(reader.get());
  for (;;) {
    archive_entry* entry = nullptr;
    int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) return fail(reader.get());
    std::string name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    if (!contained(name)) return std::unexpected(std::string(kInvalidPackageText));
    // Each name becomes an absolute path under `into`; left relative, the disk writer would
    // resolve it against the current directory.
    archive_entry_set_pathname(entry, (into / name).c_str());
    if (const char* link = archive_entry_hardlink(entry)) {
      if (!contained(link)) return std::unexpected(std::string(kInvalidPackageText));
      // Hard-link targets name archive paths too, so they get the same check and rewrite.
      archive_entry_set_hardlink(entry, (into / link).c_str());
    }
    mode_t type = archive_entry_filetype(entry);
    // Devices, FIFOs and sockets make the whole package invalid.
    if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)
      return std::unexpected(std::string(kInvalidPackageText));
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) return fail(writer.get());
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
      int read = archive_read_data_block(reader.get(), &block, &size, &offset);
      if (read == ARCHIVE_EOF) break;
      if (read != ARCHIVE_OK) return fail(reader.get());
      // Each block is written at the offset the reader reports for it.
      if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) return fail(writer.get());
    }
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) return fail(writer.get());
  }
  // Closing can still write directory times and permissions, so its failure counts too.
  if (archive_write_close(writer.get()) != ARCHIVE_OK) return fail(writer.get());
  return {};
}

bool regular_file(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool executable_file(const fs::path& path) {
  struct stat info {};
  // lstat, so a symlink to an executable does not count; only the owner's execute bit is tested.
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR);
}

fs::path sibling(const fs::path& folder, std::string_view role) {
  // For /opt/app and role "update" this gives /opt/.app.update-<uuid>. It shares the parent with
  // the folder, so the later renames stay in one directory.
  return folder.parent_path() /
         fmt::format(".{}.{}-{}", folder.filename().string(), role, common::uuid_v4().to_simple());
}

}  // namespace

// For /opt/app/bin/prog this is /opt/app.
fs::path program_folder(const fs::path& executable) { return executable.parent_path().parent_path(); }

std::expected<void, std::string> install_package(std::string_view package, const fs::path& executable) {
  const fs::path folder = program_folder(executable);
  // The program's path inside the folder, e.g. bin/prog, used to find the same file in the new
  // copy.
  const fs::path program = executable.lexically_relative(folder);
  // An empty or root folder is refused before any file is checked; a folder without the marker
  // file is never replaced.
  if (folder.empty() || folder == folder.root_path() || !regular_file(folder / kProgramFolderMarker)) {
    return std::unexpected(std::string(kNotUpdatableText));
  }
  // The parent must be writable to create and rename siblings in it, and the folder itself must be
  // writable too.
  if (::access(folder.parent_path().c_str(), W_OK) != 0 || ::access(folder.c_str(), W_OK) != 0) {
    return std::unexpected(fmt::format("没有安装目录的写入权限，无法安装更新：{}", folder.string()));
  }

  const fs::path staging = sibling(folder, "update");
  // mkdir fails if the name already exists, and that failure is returned as the system's error
  // text.
  if (::mkdir(staging.c_str(), 0755) != 0) return std::unexpected(system_text(errno));
  auto discard_staging = [&staging] { (void)common::files::remove_tree(staging); };
  // Entries are unpacked below the folder's real path: the extraction refuses
  // to write through any symbolic link on the way.
  std::error_code resolve_error;
  const fs::path real_staging = fs::canonical(staging, resolve_error);
  if (resolve_error) {
    discard_staging();
    return std::unexpected(system_text(resolve_error.value()));
  }
  if (auto unpacked = unpack(package, real_staging); !unpacked) {
    discard_staging();
    return unpacked;
  }
  // Checked through `staging` rather than `real_staging`; both name the same folder.
  if (!regular_file(staging / kProgramFolderMarker) || !executable_file(staging / program)) {
    discard_staging();
    return std::unexpected(std::string(kInvalidPackageText));
  }

  // The "previous" name is used only by the rename fallback; after an atomic exchange the old
  // folder is at `staging`.
  auto old = swap_folder(staging, folder, sibling(folder, "previous"));
  if (!old) {
    // `staging` is still at its own path here, including when the old folder could not be moved
    // back; that error text then says where the old folder is.
    discard_staging();
    return std::unexpected(old.error());
  }
  (void)common::files::remove_tree(*old);
  return {};
}

}  // namespace shell::updates
