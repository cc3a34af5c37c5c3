// Downloaded archives: a profile archive unpacked into a fresh folder, or the
// entries of an extension package walked with their long names and pax
// records. Bit 0 of the first input byte picks the reader; with bit 1 set the
// rest of the input is a tar stream that is gzipped here first, so the tar
// framing is reached without the fuzzer having to make valid deflate data.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "runtime-engine/user-data/archive/reader.hpp"
#include "runtime-engine/user-data/archive/tar.hpp"
#include "runtime-engine/user-data/archive/tar_stream.hpp"

namespace {

namespace fs = std::filesystem;
namespace tar_stream = runtime_engine::tar_stream;

std::string gzipped(std::string_view bytes) {
  z_stream stream{};
  if (deflateInit2(&stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

const fs::path& scratch() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "ostrelin-fuzz-archive-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return fs::path(pattern);
  }();
  return folder;
}

void unpack_profile(std::string_view archive) {
  const fs::path folder = scratch() / "profile";
  fs::create_directory(folder);
  (void)runtime_engine::user_data::extract_archive(archive, folder);
  fs::remove_all(folder);
}

void walk_package(std::string_view archive) {
  tar_stream::BudgetedGunzip stream(archive, 64 * 1024 * 1024);
  tar_stream::StreamReader reader(stream);
  for (;;) {
    auto entry = tar_stream::next_entry(reader, tar_stream::ExtendedRecords::gnu_and_pax);
    if (!entry || !*entry) return;
    const auto& header = **entry;
    auto skipped = reader.skip(header.size);
    if (!skipped || *skipped != header.size) return;
    if (!reader.skip(runtime_engine::user_data::tar::padding(header.size))) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string archive = data[0] & 2 ? gzipped(rest) : std::string(rest);
  if (data[0] & 1) {
    walk_package(archive);
  } else {
    unpack_profile(archive);
  }
  return 0;
}
