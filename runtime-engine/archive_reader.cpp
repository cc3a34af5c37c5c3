/*
 * Unpacks a gzip-compressed tar archive held in memory into an existing folder. BudgetedGunzip
 * inflates the member under a byte budget, and StreamReader buffers its output for header, name,
 * data and padding reads. next_entry folds long-name entries into the header that follows them.
 * unpack_entries accepts only regular files with valid relative, strictly increasing paths, within
 * a file count and a declared-size total. It creates each file's folders through FolderChain,
 * relative to the restore folder's descriptor. After the end marker, extract_archive drains the
 * rest, and a stream that used up the budget is rejected.
 */
#include "runtime-engine/archive_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include "common/files.hpp"
#include "common/utf8.hpp"
#include "runtime-engine/archive_tar.hpp"
#include "runtime-engine/archive_writer.hpp"
#include "runtime-engine/user_data_paths.hpp"

namespace runtime_engine::user_data {

namespace {

constexpr std::string_view bad_entry = "浏览器数据压缩包路径或类型无效";
constexpr std::size_t max_long_name = 64 * 1024;
constexpr std::size_t buffer_size = 256 * 1024;

std::string last_error_text() { return common::files::error_text({errno, std::generic_category()}); }

// The decompressed stream of one gzip member read from memory. Every byte
// handed out counts against the budget; once it is used up the stream reads
// as ended.
class BudgetedGunzip {
 public:
  BudgetedGunzip(std::string_view compressed, std::uint64_t budget) : budget_left_(budget) {
    // Window bits 15 plus 16 select gzip decoding, so zlib reads the gzip header and checks the
    // trailer.
    if (inflateInit2(&stream_, 15 + 16) != Z_OK) throw std::runtime_error("inflateInit2 failed");
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream_.avail_in = static_cast<uInt>(compressed.size());
  }
  ~BudgetedGunzip() { inflateEnd(&stream_); }
  BudgetedGunzip(const BudgetedGunzip&) = delete;
  BudgetedGunzip& operator=(const BudgetedGunzip&) = delete;

  // Up to `size` bytes into `out`; 0 at the end of the stream.
  std::expected<std::size_t, std::string> read(char* out, std::size_t size) {
    // Clamping to the budget makes a used-up budget read as an end: with 10 bytes left, a request
    // for 4096 asks inflate for 10.
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, budget_left_));
    if (size == 0 || ended_) return 0;
    stream_.next_out = reinterpret_cast<Bytef*>(out);
    stream_.avail_out = static_cast<uInt>(size);
    // Loops until inflate yields at least one byte; Z_OK with no output only means input was
    // consumed.
    while (stream_.avail_out == size) {
      const int code = inflate(&stream_, Z_NO_FLUSH);
      if (code == Z_STREAM_END) {
        ended_ = true;
        break;
      }
      // Z_BUF_ERROR with no input left means the compressed data stops before the member ends.
      if (code == Z_BUF_ERROR && stream_.avail_in == 0) return std::unexpected(std::string("unexpected end of file"));
      if (code != Z_OK) {
        return std::unexpected(stream_.msg ? std::string(stream_.msg) : std::string("corrupt deflate stream"));
      }
    }
    const std::size_t produced = size - stream_.avail_out;
    budget_left_ -= produced;
    return produced;
  }

  bool budget_used_up() const { return budget_left_ == 0; }

 private:
  z_stream stream_{};
  std::uint64_t budget_left_;
  bool ended_ = false;
};

// Buffered reading of the decompressed stream.
class StreamReader {
 public:
  explicit StreamReader(BudgetedGunzip& source) : source_(source), buffer_(buffer_size) {}

  // The next bytes, at most `limit`; empty at the end of the stream.
  std::expected<std::string_view, std::string> next(std::size_t limit) {
    // Refills only once everything buffered has been handed out. A refill of 0 leaves position and
    // fill at 0, so the returned view is empty.
    if (position_ == filled_) {
      auto got = source_.read(buffer_.data(), buffer_.size());
      if (!got) return std::unexpected(got.error());
      position_ = 0;
      filled_ = *got;
    }
    const auto size = std::min(limit, filled_ - position_);
    // The view points into buffer_ and stays valid only until the next refill.
    std::string_view out(buffer_.data() + position_, size);
    position_ += size;
    return out;
  }

  // Reads exactly `size` bytes into `out`, or fewer at the end of the stream.
  std::expected<std::size_t, std::string> read_into(char* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
      auto piece = next(size - done);
      if (!piece) return std::unexpected(piece.error());
      // An empty piece is the end of the stream, and the short count tells the caller.
      if (piece->empty()) break;
      std::copy(piece->begin(), piece->end(), out + done);
      done += piece->size();
    }
    return done;
  }

  // Skips up to `size` bytes; answers how many were there.
  std::expected<std::uint64_t, std::string> skip(std::uint64_t size) {
    std::uint64_t done = 0;
    while (done < size) {
      // Clamped to buffer_size so the count fits size_t before the cast.
      auto piece = next(static_cast<std::size_t>(std::min<std::uint64_t>(size - done, buffer_size)));
      if (!piece) return std::unexpected(piece.error());
      if (piece->empty()) break;
      done += piece->size();
    }
    return done;
  }

 private:
  BudgetedGunzip& source_;
  std::vector<char> buffer_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
};

// The folders of the current entry's path, opened one below the other from
// the restore folder, reused while consecutive entries share them. Folders
// are opened without following links.
class FolderChain {
 public:
  explicit FolderChain(int root) : root_(root) {}
  ~FolderChain() { close_from(0); }
  FolderChain(const FolderChain&) = delete;
  FolderChain& operator=(const FolderChain&) = delete;

  // The descriptor of the folder holding `path`'s last component, creating
  // missing folders on the way.
  std::expected<int, std::string> parent_of(std::string_view path) {
    // Every component but the last is a folder. "a/b/c" gives the names a and b; a path without a
    // slash gives none, and the root is returned.
    std::vector<std::string_view> names;
    std::size_t start = 0;
    for (auto slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', start)) {
      names.push_back(path.substr(start, slash - start));
      start = slash + 1;
    }
    std::size_t common = 0;
    while (common < names.size() && common < open_.size() && open_[common].name == names[common]) ++common;
    close_from(common);
    for (std::size_t i = common; i < names.size(); ++i) {
      const int parent = i == 0 ? root_ : open_[i - 1].fd;
      const std::string name(names[i]);
      // An existing folder is accepted, and the 0777 mode is narrowed by the process umask.
      if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) return std::unexpected(last_error_text());
      // O_NOFOLLOW with O_DIRECTORY makes the open fail when the name is a symbolic link or not a
      // folder.
      const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) return std::unexpected(last_error_text());
      open_.push_back({name, fd});
    }
    return open_.empty() ? root_ : open_.back().fd;
  }

 private:
  struct Open {
    std::string name;
    int fd;
  };
  // Closes from the deepest folder upward and leaves the first `index` open.
  void close_from(std::size_t index) {
    while (open_.size() > index) {
      ::close(open_.back().fd);
      open_.pop_back();
    }
  }

  int root_;
  std::vector<Open> open_;
};

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // write may take fewer bytes than offered; the rest goes out on the next turn, and an
    // interrupted call is retried.
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error_text());
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Copies the entry's data into a new file; answers the number of bytes copied.
std::expected<std::uint64_t, std::string> unpack_file(StreamReader& reader, int folder, const std::string& name,
                                                      std::uint64_t size) {
  // O_EXCL with O_NOFOLLOW fails on any existing name, link or not, so an entry never opens
  // something already there. The new file gets owner-only read and write.
  const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(last_error_text());
  std::uint64_t copied = 0;
  // Starts out holding 0 and only ever carries the first error; when there is none, copied is
  // returned instead.
  std::expected<std::uint64_t, std::string> result;
  while (copied < size) {
    auto piece = reader.next(static_cast<std::size_t>(std::min<std::uint64_t>(size - copied, buffer_size)));
    if (!piece) {
      result = std::unexpected(piece.error());
      break;
    }
    // An early end of stream returns fewer bytes than declared, and the caller compares the count.
    if (piece->empty()) break;
    if (auto written = write_all(fd, *piece); !written) {
      result = std::unexpected(written.error());
      break;
    }
    copied += piece->size();
  }
  // The close result counts only when nothing failed earlier, so the first error wins.
  if (::close(fd) != 0 && result) result = std::unexpected(last_error_text());
  if (!result) return result;
  return copied;
}

// Reads the next header block; none at the end of the stream or at an
// end-of-archive marker.
std::expected<std::optional<tar::Header>, std::string> next_header(StreamReader& reader) {
  tar::Block block;
  auto got = reader.read_into(block.data(), block.size());
  if (!got) return std::unexpected(got.error());
  // A stream ending right at a block boundary is taken as an end, like the marker block.
  if (*got == 0) return std::nullopt;
  // A partial block is an error, not an end.
  if (*got < block.size()) return std::unexpected(std::string("failed to read entire block"));
  // Only the first all-zero block is read; whatever follows it is left for the caller to drain.
  if (tar::is_zero_block(block)) return std::nullopt;
  auto header = tar::parse_header(block);
  if (!header) return std::unexpected(header.error());
  return std::optional<tar::Header>(std::move(*header));
}

// The next entry's header with its full name (a long-name entry resolved).
std::expected<std::optional<tar::Header>, std::string> next_entry(StreamReader& reader) {
  // Long-name entries may come one after another; the last one read names the next ordinary
  // header.
  std::optional<std::string> long_name;
  while (true) {
    auto header = next_header(reader);
    if (!header || !*header) return header;
    if ((*header)->type != tar::long_name_type) {
      if (long_name) (*header)->name = std::move(*long_name);
      return header;
    }
    // Checked before allocating, so one header can ask for at most 64 KiB of name.
    if ((*header)->size > max_long_name) return std::unexpected(std::string("archive long name is too long"));
    std::string name(static_cast<std::size_t>((*header)->size), '\0');
    auto got = reader.read_into(name.data(), name.size());
    if (!got) return std::unexpected(got.error());
    if (*got < name.size()) return std::unexpected(std::string("unexpected end of file"));
    // The name data is padded to whole blocks, and skipping the padding puts the next read at a
    // header.
    if (auto skipped = reader.skip(tar::padding((*header)->size)); !skipped) {
      return std::unexpected(skipped.error());
    }
    // The name ends at its first NUL; find gives npos when there is none, and min then keeps the
    // full length.
    name.resize(std::min(name.size(), name.find('\0')));
    long_name = std::move(name);
  }
}

std::expected<void, std::string> unpack_entries(StreamReader& reader, int root) {
  FolderChain folders(root);
  std::string previous;
  std::uint64_t declared = 0;
  for (std::size_t index = 0;; ++index) {
    auto entry = next_entry(reader);
    if (!entry) return std::unexpected(entry.error());
    if (!*entry) return {};
    const auto& header = **entry;
    // Names must be valid UTF-8 before any path rule is applied.
    if (!common::text::is_valid_utf8(header.name)) return std::unexpected(std::string("浏览器数据路径不是有效文本"));
    // The count applies to entries after long names are folded in. Names must rise strictly in
    // byte order, which rejects duplicates and lets FolderChain reuse the previous entry's
    // folders.
    if (index >= max_packed_files || !tar::is_regular(header.type) || !valid_relative_path(header.name) ||
        !(header.name > previous)) {
      return std::unexpected(std::string(bad_entry));
    }
    // Written as a subtraction so the sum cannot overflow, since declared never exceeds
    // max_packed_bytes. With a limit of 100 and 90 declared, an entry of 20 fails because 20 > 10.
    if (header.size > max_packed_bytes - declared) return std::unexpected(std::string("浏览器数据大小超过限制"));
    declared += header.size;

    auto folder = folders.parent_of(header.name);
    if (!folder) return std::unexpected(folder.error());
    // Without a slash, rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
    const std::string name = header.name.substr(header.name.rfind('/') + 1);
    auto copied = unpack_file(reader, *folder, name, header.size);
    if (!copied) return std::unexpected(copied.error());
    // A short copy means the stream ended inside the file's data.
    if (*copied != header.size) return std::unexpected(std::string("浏览器文件大小校验失败"));
    if (auto skipped = reader.skip(tar::padding(header.size)); !skipped) return std::unexpected(skipped.error());
    previous = header.name;
  }
}

}  // namespace

std::expected<void, std::string> extract_archive(std::string_view archive, const std::filesystem::path& folder) {
  // Empty archives are refused as well as oversized ones, before anything on disk is touched.
  if (archive.empty() || archive.size() > max_archive_bytes) {
    return std::unexpected(std::string("浏览器数据压缩包大小无效"));
  }
  // The restore folder itself must not be a link; every folder and file below it is opened
  // relative to this descriptor.
  const int root = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (root < 0) return std::unexpected(last_error_text());
  BudgetedGunzip stream(archive, decompression_budget);
  StreamReader reader(stream);
  auto unpacked = unpack_entries(reader, root);
  ::close(root);
  if (!unpacked) return unpacked;

  // Whatever follows the end marker still counts against the budget.
  while (true) {
    auto rest = reader.skip(buffer_size);
    if (!rest) return std::unexpected(rest.error());
    if (*rest == 0) break;
  }
  // A used-up budget reads like an end of stream, so reaching it at any point, even exactly at the
  // true end, counts as too much data.
  if (stream.budget_used_up()) return std::unexpected(std::string("浏览器数据解压大小超过限制"));
  return {};
}

}  // namespace runtime_engine::user_data
