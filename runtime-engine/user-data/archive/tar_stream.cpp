/*
 * Reads tar entries from a decompressed byte stream and writes them out as files. BudgetedGunzip
 * inflates an in-memory gzip member while counting bytes against a budget. StreamReader sits on
 * any ByteSource and hands out slices of its current piece through next, read_into and skip.
 * next_entry reads header blocks through that reader, folds long-name and pax records into the
 * following real entry, and returns it. The caller then opens the entry's folders with FolderChain
 * and copies its data with unpack_file, leaving the reader at the entry's padding.
 */
#include "runtime-engine/user-data/archive/tar_stream.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "common/io/files.hpp"

namespace runtime_engine::tar_stream {

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;
constexpr std::size_t kMaxExtendedRecord = 64 * 1024;

// Reads the next header block; none at the end of the stream or at an
// end-of-archive marker.
std::expected<std::optional<user_data::tar::Header>, std::string> next_header(StreamReader& reader) {
  user_data::tar::Block block;
  auto got = reader.read_into(block.data(), block.size());
  if (!got) return std::unexpected(got.error());
  // Zero bytes at a block boundary counts as the end of the archive, just like a zero block. A
  // partial block is an error.
  if (*got == 0) return std::nullopt;
  if (*got < block.size()) return std::unexpected(std::string("failed to read entire block"));
  if (user_data::tar::is_zero_block(block)) return std::nullopt;
  auto header = user_data::tar::parse_header(block);
  if (!header) return std::unexpected(header.error());
  return std::optional<user_data::tar::Header>(std::move(*header));
}

// The content of an extended record, with its padding skipped.
std::expected<std::string, std::string> read_record(StreamReader& reader, std::uint64_t size, ExtendedRecords records) {
  // The size comes from the header, so this cap bounds the allocation below.
  if (size > kMaxExtendedRecord) {
    return std::unexpected(std::string(records == ExtendedRecords::gnu_long_name
                                           ? "archive long name is too long"
                                           : "archive extended header is too long"));
  }
  std::string content(static_cast<std::size_t>(size), '\0');
  auto got = reader.read_into(content.data(), content.size());
  if (!got) return std::unexpected(got.error());
  if (*got < content.size()) return std::unexpected(std::string("unexpected end of file"));
  if (auto skipped = reader.skip(user_data::tar::padding(size)); !skipped) return std::unexpected(skipped.error());
  return content;
}

struct PaxValues {
  std::optional<std::string> path;
  std::optional<std::uint64_t> size;
};

// Parses "<length> <key>=<value>\n" records.
std::expected<PaxValues, std::string> parse_pax(std::string_view content) {
  PaxValues values;
  while (!content.empty()) {
    std::size_t length = 0;
    // The length counts the whole record: its digits, the space and the newline. For example, "12
    // path=a/b\n" has length 12.
    auto [end, ec] = std::from_chars(content.data(), content.data() + content.size(), length);
    if (ec != std::errc{} || end == content.data() || *end != ' ' || length > content.size() || length == 0)
      return std::unexpected(std::string("malformed pax extension"));
    std::string_view record = content.substr(0, length);
    content.remove_prefix(length);
    // end points into the same memory that record starts at, so this drops the length digits and
    // the space.
    record.remove_prefix(static_cast<std::size_t>(end - record.data()) + 1);
    if (record.empty() || record.back() != '\n') return std::unexpected(std::string("malformed pax extension"));
    record.remove_suffix(1);
    auto equals = record.find('=');
    // Keys other than path and size are ignored. A later record with the same key replaces the
    // earlier value.
    if (equals == std::string_view::npos) return std::unexpected(std::string("malformed pax extension"));
    auto key = record.substr(0, equals);
    auto value = record.substr(equals + 1);
    if (key == "path") {
      values.path = std::string(value);
    } else if (key == "size") {
      std::uint64_t size = 0;
      auto [size_end, size_ec] = std::from_chars(value.data(), value.data() + value.size(), size);
      if (size_ec != std::errc{} || size_end != value.data() + value.size())
        return std::unexpected(std::string("malformed pax size"));
      values.size = size;
    }
  }
  return values;
}

}  // namespace

std::string last_error_text() { return common::files::error_text({errno, std::generic_category()}); }

BudgetedGunzip::BudgetedGunzip(std::string_view compressed, std::uint64_t budget) : budget_left_(budget) {
  // Window bits 15 + 16 makes zlib decode gzip framing with a 32 KiB window.
  if (inflateInit2(&stream_, 15 + 16) != Z_OK) throw std::runtime_error("inflateInit2 failed");
  // The compressed bytes are only pointed to, so they must outlive this object.
  stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream_.avail_in = static_cast<uInt>(compressed.size());
}

BudgetedGunzip::~BudgetedGunzip() { inflateEnd(&stream_); }

std::expected<std::size_t, std::string> BudgetedGunzip::read(char* out, std::size_t size) {
  // Clamping to the budget makes the stream read as ended once the budget is used up. For example,
  // with 100 bytes left, a 256 KiB request yields at most 100 bytes.
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, budget_left_));
  if (size == 0 || ended_) return 0;
  stream_.next_out = reinterpret_cast<Bytef*>(out);
  stream_.avail_out = static_cast<uInt>(size);
  // The loop continues until inflate writes at least one byte, because inflate can consume input
  // such as the gzip header without output. A result of 0 therefore only means the end. Input
  // after the end of the first gzip member is never read.
  while (stream_.avail_out == size) {
    const int code = inflate(&stream_, Z_NO_FLUSH);
    if (code == Z_STREAM_END) {
      ended_ = true;
      break;
    }
    // Z_BUF_ERROR with no input left means the compressed data stopped before the stream ended.
    if (code == Z_BUF_ERROR && stream_.avail_in == 0) return std::unexpected(std::string("unexpected end of file"));
    if (code != Z_OK)
      return std::unexpected(stream_.msg ? std::string(stream_.msg) : std::string("corrupt deflate stream"));
  }
  const std::size_t produced = size - stream_.avail_out;
  budget_left_ -= produced;
  return produced;
}

std::expected<std::string_view, std::string> BudgetedGunzip::next_piece(std::vector<char>& buffer) {
  auto got = read(buffer.data(), buffer.size());
  if (!got) return std::unexpected(got.error());
  return std::string_view(buffer.data(), *got);
}

StreamReader::StreamReader(ByteSource& source) : source_(source), buffer_(kBufferSize) {}

std::expected<std::string_view, std::string> StreamReader::next(std::size_t limit) {
  // A new piece is fetched only when the last one is used up, so an earlier returned view is valid
  // only until a call that refills.
  if (unread_.empty()) {
    auto piece = source_.next_piece(buffer_);
    if (!piece) return std::unexpected(piece.error());
    unread_ = *piece;
  }
  const auto out = unread_.substr(0, limit);
  unread_.remove_prefix(out.size());
  return out;
}

std::expected<std::size_t, std::string> StreamReader::read_into(char* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    auto piece = next(size - done);
    if (!piece) return std::unexpected(piece.error());
    // An empty piece means the end of the stream, and the count returned is then short.
    if (piece->empty()) break;
    std::copy(piece->begin(), piece->end(), out + done);
    done += piece->size();
  }
  return done;
}

std::expected<std::uint64_t, std::string> StreamReader::skip(std::uint64_t size) {
  std::uint64_t done = 0;
  while (done < size) {
    // Each step is capped at the buffer size, so the size_t cast cannot truncate a large skip.
    auto piece = next(static_cast<std::size_t>(std::min<std::uint64_t>(size - done, kBufferSize)));
    if (!piece) return std::unexpected(piece.error());
    if (piece->empty()) break;
    done += piece->size();
  }
  return done;
}

std::expected<std::optional<user_data::tar::Header>, std::string> next_entry(StreamReader& reader,
                                                                             ExtendedRecords records) {
  std::optional<std::string> long_name;
  PaxValues pax;
  while (true) {
    auto header = next_header(reader);
    // Errors and the end of the archive pass through unchanged.
    if (!header || !*header) return header;
    const char type = (*header)->type;
    const bool extended = type == user_data::tar::long_name_type ||
                          (records == ExtendedRecords::gnu_and_pax && (type == 'K' || type == 'x'));
    if (!extended) {
      // A pax path wins over a GNU long name. Both apply only to the first non-extended header
      // after them, since they start empty in each call.
      if (pax.path)
        (*header)->name = std::move(*pax.path);
      else if (long_name)
        (*header)->name = std::move(*long_name);
      if (pax.size) (*header)->size = *pax.size;
      return header;
    }
    auto content = read_record(reader, (*header)->size, records);
    if (!content) return std::unexpected(content.error());
    if (type == user_data::tar::long_name_type) {
      if (records == ExtendedRecords::gnu_long_name) {
        // The name stops at its first NUL. find gives npos when there is none, and min then keeps
        // the whole content.
        content->resize(std::min(content->size(), content->find('\0')));
      } else {
        // The name ends at its first NUL terminator at the end of the record.
        while (!content->empty() && content->back() == '\0') content->pop_back();
      }
      long_name = std::move(*content);
    } else if (type == 'x') {
      auto values = parse_pax(*content);
      if (!values) return std::unexpected(values.error());
      if (values->path) pax.path = std::move(values->path);
      if (values->size) pax.size = values->size;
    }
    // A "K" record names a link target; links are refused with their entry.
  }
}

void FolderChain::close_from(std::size_t index) {
  while (open_.size() > index) {
    ::close(open_.back().fd);
    open_.pop_back();
  }
}

std::expected<int, std::string> FolderChain::parent_of(std::string_view path) {
  std::vector<std::string_view> names;
  std::size_t start = 0;
  // This splits at every slash except for the last component, which is the file name. For example,
  // "a/b/c.txt" collects the names a and b.
  for (auto slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', start)) {
    names.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  std::size_t shared = 0;
  while (shared < names.size() && shared < open_.size() && open_[shared].name == names[shared]) ++shared;
  close_from(shared);
  for (std::size_t i = shared; i < names.size(); ++i) {
    const int parent = i == 0 ? root_ : open_[i - 1].fd;
    const std::string name(names[i]);
    // An existing name is accepted here, and the open below then refuses it if it is a link or not
    // a folder. New folders get mode 0700.
    if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(last_error_text());
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(last_error_text());
    open_.push_back({name, fd});
  }
  // A path without a slash gets the root itself.
  return open_.empty() ? root_ : open_.back().fd;
}

std::expected<std::uint64_t, std::string> unpack_file(StreamReader& reader, int folder, const std::string& name,
                                                      std::uint64_t size, unsigned mode, WritebackAhead& written) {
  common::files::Descriptor file{
      ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode)};
  if (!file) return std::unexpected(last_error_text());
  std::uint64_t copied = 0;
  while (copied < size) {
    auto piece = reader.next(static_cast<std::size_t>(std::min<std::uint64_t>(size - copied, kBufferSize)));
    if (!piece) return std::unexpected(piece.error());
    // An early end leaves copied short for the caller to detect.
    if (piece->empty()) break;
    if (auto wrote = common::files::write_all(file.get(), *piece); !wrote) {
      return std::unexpected(common::files::error_text(wrote.error()));
    }
    copied += piece->size();
  }
  // The file is handed over even after a short copy, so its close happens on the writeback thread.
  written.hand_over(std::move(file));
  return copied;
}

}  // namespace runtime_engine::tar_stream
