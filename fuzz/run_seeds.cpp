// A fuzz target as a plain program, for `make test`: feeds the target each
// file of the seed folders given, in name order, once, and fails as the
// target does (a crash, an abort, an escaped exception). A folder without a
// seed fails too, so a target whose seeds went missing is not passed unseen.
// What the targets write under the temporary directory goes to a folder of
// this run, removed at the end.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/io/files.hpp"
#include "common/io/remove_tree.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// The regular files of `folder`, in name order.
std::vector<fs::path> seeds_in(const fs::path& folder) {
  std::vector<fs::path> seeds;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.is_regular_file()) seeds.push_back(entry.path());
  }
  std::sort(seeds.begin(), seeds.end());
  return seeds;
}

// A fresh folder under the system's temporary directory.
std::optional<fs::path> scratch_folder() {
  std::string pattern = (fs::temp_directory_path() / "ostrelin-fuzz-seeds-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return std::nullopt;
  return fs::path(pattern);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SEED_FOLDER...\n", argv[0]);
    return 2;
  }
  auto scratch = scratch_folder();
  if (!scratch) {
    std::perror("cannot make a scratch folder");
    return 2;
  }
  ::setenv("TMPDIR", scratch->c_str(), 1);
  std::size_t ran = 0;
  int status = 0;
  for (int i = 1; i < argc && status == 0; ++i) {
    const auto seeds = seeds_in(argv[i]);
    if (seeds.empty()) {
      std::fprintf(stderr, "no seeds in %s\n", argv[i]);
      status = 1;
    }
    for (const auto& seed : seeds) {
      auto bytes = common::files::read_file(seed);
      if (!bytes) {
        std::fprintf(stderr, "cannot read %s: %s\n", seed.c_str(), common::files::error_text(bytes.error()).c_str());
        status = 1;
        break;
      }
      std::printf("%s\n", seed.filename().c_str());
      std::fflush(stdout);  // the last name printed is the seed a crash came from
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
      ++ran;
    }
  }
  (void)common::files::remove_tree(*scratch);
  if (status == 0) std::printf("%zu seeds ran\n", ran);
  return status;
}
