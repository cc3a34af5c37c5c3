// File helpers: the one way this program writes a file (an owned descriptor,
// a complete write, a whole file with its creation, flush and mode), atomic
// replacement, folder creation and reading.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace common::files {

// An open file descriptor owned by one object and closed when it is dropped.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept;
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release();
  // Closes it now and reports what close says (some file systems report a
  // failed write only here); the descriptor is given up either way.
  std::expected<void, std::error_code> close();

 private:
  int fd_ = -1;
};

// The error of a write that took no byte of a non-empty buffer; its text is
// "failed to write whole buffer".
std::error_code write_zero_error();

// Writes all of `bytes` to `fd`, going on after partial writes and
// interruptions. A write that takes nothing fails with `write_zero_error()`.
std::expected<void, std::error_code> write_all(int fd, std::string_view bytes);
// `write_all` for a connected socket: a peer that has gone away is an error
// (EPIPE), never a SIGPIPE that ends the program.
std::expected<void, std::error_code> send_all(int fd, std::string_view bytes);

// Appends what `fd` gives to `out` until its end or until `out` holds at least
// `limit` bytes, going on after interruptions. On an error `out` keeps what
// arrived before it.
std::expected<void, std::error_code> read_all(int fd, std::string& out, std::size_t limit = std::string::npos);

// Who may read the written file.
enum class Access {
  shared,  // 0666 before the process's file-creation mask
  owner,   // 0600: credentials and other secrets; also set on a file that existed
};

// How `write_file` treats a file that exists.
enum class Existing {
  replace,  // truncate it and write it again
  refuse,   // fail with `file_exists` (also for a link: nothing is followed)
};

// What `write_file` flushes to disk before it closes the file.
enum class Flush {
  none,
  data,  // the content (fdatasync)
  all,   // the content and the file's metadata (fsync)
};

// What `write_file` does with a symbolic link at the path when it replaces.
enum class AtLink {
  follow,   // write the file it points to
  replace,  // remove the link and write a new file in its place
};

struct WriteOptions {
  Existing existing = Existing::replace;
  Flush flush = Flush::none;
  AtLink at_link = AtLink::follow;
};

// Writes `bytes` as the whole content of `path`, creating the file with
// `access`. Not atomic: a failure part-way leaves a shorter file, except that
// a file created under `Existing::refuse` is removed again. For files that must
// never be seen half-written, use `replace_atomically`.
std::expected<void, std::error_code> write_file(const std::filesystem::path& path, std::string_view bytes,
                                                Access access = Access::shared, WriteOptions options = {});

// Replaces `target` with `content` atomically: a sibling temporary file is
// created exclusively (never through an existing file or link), written,
// flushed to disk, renamed onto the target, and the folder is flushed. A
// failure before the rename removes the temporary file and leaves the target
// as it was. The rename is the point of no return: when flushing the folder
// fails after it, the error is still reported, and the target already holds
// `content` (it may not survive a crash of the machine).
std::expected<void, std::error_code> replace_atomically(const std::filesystem::path& target, std::string_view content,
                                                        Access access);

// Flushes the folder's own entries (names made, renamed or removed in it) to
// disk.
std::expected<void, std::error_code> sync_folder(const std::filesystem::path& folder);

// Creates `folder` with all missing parents, each private to the owner
// (0700), as browsers keep their profiles. An existing folder is fine and
// keeps its mode.
std::expected<void, std::error_code> create_folders(const std::filesystem::path& folder);

// `create_folders`, then `folder` itself made private to the owner (0700)
// even when it existed: for the program's data folder.
std::expected<void, std::error_code> create_private_folder(const std::filesystem::path& folder);

// Opens a file for reading (close-on-exec), for a caller that reads it in parts.
std::expected<Descriptor, std::error_code> open_to_read(const std::filesystem::path& path);

// Reads a whole file.
std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path);

// The operating system's text for an error, for messages shown to the user.
std::string error_text(const std::error_code& error);

}  // namespace common::files
