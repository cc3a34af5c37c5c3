// Reading a gzip-compressed tar stream from memory, entry by entry, and
// unpacking entries into files below a folder without following links.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "runtime-engine/user-data/archive/tar.hpp"
#include "runtime-engine/user-data/archive/writeback_ahead.hpp"

namespace runtime_engine::tar_stream {

// A stream of bytes read in order.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next bytes, either read into `buffer` or lent from the source's own,
  // valid until the next call; empty at the end of the stream.
  virtual std::expected<std::string_view, std::string> next_piece(std::vector<char>& buffer) = 0;
};

// The decompressed stream of one gzip member held in memory. Every byte handed
// out counts against the budget; once it is used up the stream reads as ended.
class BudgetedGunzip final : public ByteSource {
 public:
  BudgetedGunzip(std::string_view compressed, std::uint64_t budget);
  ~BudgetedGunzip() override;
  BudgetedGunzip(const BudgetedGunzip&) = delete;
  BudgetedGunzip& operator=(const BudgetedGunzip&) = delete;

  // Up to `size` bytes into `out`; 0 at the end of the stream.
  std::expected<std::size_t, std::string> read(char* out, std::size_t size);
  std::expected<std::string_view, std::string> next_piece(std::vector<char>& buffer) override;
  bool budget_used_up() const { return budget_left_ == 0; }

 private:
  z_stream stream_{};
  std::uint64_t budget_left_;
  bool ended_ = false;
};

// Buffered reading of the decompressed stream.
class StreamReader {
 public:
  explicit StreamReader(ByteSource& source);

  // The next bytes, at most `limit`; empty at the end of the stream.
  std::expected<std::string_view, std::string> next(std::size_t limit);
  // Reads up to `size` bytes into `out` (fewer only at the end of the stream).
  std::expected<std::size_t, std::string> read_into(char* out, std::size_t size);
  // Skips up to `size` bytes; answers how many were there.
  std::expected<std::uint64_t, std::string> skip(std::uint64_t size);

 private:
  ByteSource& source_;
  std::vector<char> buffer_;
  std::string_view unread_;  // what is left of the last piece
};

// Records that describe the entry after them rather than being entries.
enum class ExtendedRecords {
  gnu_long_name,  // only GNU "L", the name ending at its first NUL (profile archives)
  gnu_and_pax,    // GNU "L" (name, trailing NULs removed) and "K" (link name), pax "x" (path, size)
};

// The next entry's header with its full name and size; none at the end of the
// stream or at an end-of-archive marker.
std::expected<std::optional<user_data::tar::Header>, std::string> next_entry(StreamReader& reader,
                                                                             ExtendedRecords records);

// The folders of the current entry's path, opened one below the other from a
// root folder and reused while consecutive entries share them. Folders are
// created with mode 0777 (before the file-creation mask) and opened without
// following links.
class FolderChain {
 public:
  explicit FolderChain(int root) : root_(root) {}
  ~FolderChain() { close_from(0); }
  FolderChain(const FolderChain&) = delete;
  FolderChain& operator=(const FolderChain&) = delete;

  // The descriptor of the folder holding the last component of `path`.
  std::expected<int, std::string> parent_of(std::string_view path);

 private:
  struct Open {
    std::string name;
    int fd;
  };
  void close_from(std::size_t index);

  int root_;
  std::vector<Open> open_;
};

// Creates `name` in `folder` as a new file (never through an existing file or
// link) with `mode` before the file-creation mask, copies up to `size` bytes
// of the entry's data into it and hands it to `written`; answers the number
// of bytes copied.
std::expected<std::uint64_t, std::string> unpack_file(StreamReader& reader, int folder, const std::string& name,
                                                      std::uint64_t size, unsigned mode, WritebackAhead& written);

// The operating system's text for the current errno.
std::string last_error_text();

}  // namespace runtime_engine::tar_stream
