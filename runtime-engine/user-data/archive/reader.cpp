/*
 * Unpacks a gzip-compressed tar archive held in memory into an existing folder. extract_archive
 * checks the archive size and opens the folder without following links. It then feeds the budgeted
 * decompressed stream through a StreamReader into unpack_entries, which checks each entry's header
 * before creating its file and copying its data. Finished files go to a WritebackAhead, which
 * closes them on its own thread. After the entries, extract_archive drains the remaining stream,
 * checks the decompression budget and waits for every file to be closed.
 */
#include "runtime-engine/user-data/archive/reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include "common/io/files.hpp"
#include "common/utf8.hpp"
#include "runtime-engine/user-data/archive/gunzip_ahead.hpp"
#include "runtime-engine/user-data/archive/paths.hpp"
#include "runtime-engine/user-data/archive/tar.hpp"
#include "runtime-engine/user-data/archive/tar_stream.hpp"
#include "runtime-engine/user-data/archive/writer.hpp"

namespace runtime_engine::user_data {

namespace {

constexpr std::string_view bad_entry = "浏览器数据压缩包路径或类型无效";
constexpr std::size_t buffer_size = 256 * 1024;

using tar_stream::last_error_text;

using tar_stream::FolderChain;
using tar_stream::GunzipAhead;
using tar_stream::StreamReader;
using tar_stream::WritebackAhead;

std::expected<void, std::string> unpack_entries(StreamReader& reader, int root, WritebackAhead& written) {
  FolderChain folders(root);
  std::string previous;
  std::uint64_t declared = 0;
  // index counts only entries that next_entry returns, so long-name records folded into an entry
  // do not count towards max_packed_files.
  for (std::size_t index = 0;; ++index) {
    auto entry = tar_stream::next_entry(reader, tar_stream::ExtendedRecords::gnu_long_name);
    if (!entry) return std::unexpected(entry.error());
    if (!*entry) return {};
    const auto& header = **entry;
    if (!common::text::is_valid_utf8(header.name)) return std::unexpected(std::string("浏览器数据路径不是有效文本"));
    // Requiring each name to compare greater than the one before refuses duplicates and
    // out-of-order entries. With previous starting empty, the first name only has to be non-empty.
    if (index >= max_packed_files || !tar::is_regular(header.type) || !valid_relative_path(header.name) ||
        !(header.name > previous)) {
      return std::unexpected(std::string(bad_entry));
    }
    // Subtracting from the limit instead of adding to declared keeps the comparison from
    // overflowing.
    if (header.size > max_packed_bytes - declared) return std::unexpected(std::string("浏览器数据大小超过限制"));
    declared += header.size;

    auto folder = folders.parent_of(header.name);
    if (!folder) return std::unexpected(folder.error());
    // For a top-level name rfind gives npos, and npos + 1 wraps to 0, so the whole name is taken.
    const std::string name = header.name.substr(header.name.rfind('/') + 1);
    // Restored files are private to the user.
    auto copied = tar_stream::unpack_file(reader, *folder, name, header.size, 0600, written);
    if (!copied) return std::unexpected(copied.error());
    // A short copy means the stream ended inside the file's data.
    if (*copied != header.size) return std::unexpected(std::string("浏览器文件大小校验失败"));
    if (auto skipped = reader.skip(tar::padding(header.size)); !skipped) return std::unexpected(skipped.error());
    previous = header.name;
  }
}

}  // namespace

std::expected<void, std::string> extract_archive(std::string_view archive, const std::filesystem::path& folder) {
  if (archive.empty() || archive.size() > max_archive_bytes) {
    return std::unexpected(std::string("浏览器数据压缩包大小无效"));
  }
  const int root = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (root < 0) return std::unexpected(last_error_text());
  GunzipAhead stream(archive, decompression_budget);
  StreamReader reader(stream);
  WritebackAhead written;
  auto unpacked = unpack_entries(reader, root, written);
  ::close(root);
  if (!unpacked) return unpacked;

  // Whatever follows the end marker still counts against the budget.
  while (true) {
    auto rest = reader.skip(buffer_size);
    if (!rest) return std::unexpected(rest.error());
    if (*rest == 0) break;
  }
  // When the budget is used up, the stream may have been cut short, so this fails even if every
  // entry unpacked.
  if (stream.budget_used_up()) return std::unexpected(std::string("浏览器数据解压大小超过限制"));
  // This waits for the writeback thread, so a failure reported when a file is closed still fails
  // the extraction.
  return written.finish();
}

}  // namespace runtime_engine::user_data
