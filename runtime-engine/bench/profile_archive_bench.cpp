// Packs and restores a synthetic browser profile (about 4,000 small files and
// a few large ones, about 100 MB) and compares the time with what a user
// would run instead on the same tree, in the same run:
//   packing:   tar --sort=name -c | gzip -6
//   unpacking: tar -xzf
// Each side runs three times; the best time counts. The restore's goal is at
// most 0.8 times `tar -xzf`, although only the restore flushes to disk.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "runtime-engine/user-data/archive/reader.hpp"
#include "runtime-engine/user-data/archive/writer.hpp"
#include "runtime-engine/user-data/restore_profile.hpp"

namespace {

namespace fs = std::filesystem;
using runtime_engine::user_data::extract_archive;
using runtime_engine::user_data::install_restored_profile;
using runtime_engine::user_data::pack_profile;
using runtime_engine::user_data::ReplacedProfile;

// Data that compresses about as well as browser databases do: words from a
// small vocabulary mixed with random bytes.
std::string synthetic_content(std::mt19937_64& random, std::size_t size) {
  static const char* words[] = {"session", "origin",   "https://", "example", "token",  "value",        "key",
                                "leveldb", "{\"id\":", "cookie",   "expires", "path=/", "\x01\x00\x00", "storage"};
  std::string out;
  out.reserve(size + 32);
  while (out.size() < size) {
    if (random() % 6 == 0) {
      for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(random()));
    } else {
      out += words[random() % std::size(words)];
    }
  }
  out.resize(size);
  return out;
}

void write(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::uint64_t make_profile(const fs::path& profile) {
  std::mt19937_64 random(42);
  std::uint64_t total = 0;
  for (int i = 0; i < 4000; ++i) {
    const auto folder = i % 2 ? "Default/IndexedDB/https_site_" + std::to_string(i % 40) + ".indexeddb.leveldb"
                              : "Default/Local Storage/leveldb/part" + std::to_string(i % 25);
    const auto content = synthetic_content(random, 1000 + random() % 9000);
    write(profile / folder / fmt::format("{:06}.ldb", i), content);
    total += content.size();
  }
  for (int i = 0; i < 4; ++i) {
    const auto content = synthetic_content(random, 20u << 20);
    write(profile / fmt::format("Default/IndexedDB/https_big_{}.indexeddb.blob/{}", i, i), content);
    total += content.size();
  }
  const auto cookies = synthetic_content(random, 2u << 20);
  write(profile / "Default/Network/Cookies", cookies);
  return total + cookies.size();
}

double best_seconds(const std::function<void()>& run) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

void shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("command failed: " + command);
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The one-minute load average, as the figures suffer under load.
double load_now() {
  double load[1] = {0};
  return ::getloadavg(load, 1) == 1 ? load[0] : -1;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/ostrelin-archive-bench-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const fs::path work(pattern);
  const auto profile = work / "profile";
  const auto bytes = make_profile(profile);
  fmt::print("synthetic profile: 4005 files, {:.1f} MB; load average {:.1f} on {} cores\n", bytes / 1e6, load_now(),
             std::thread::hardware_concurrency());

  std::string archive;
  const double ours_pack = best_seconds([&] {
    auto packed = pack_profile(profile);
    if (!packed) throw std::runtime_error(packed.error());
    archive = std::move(*packed);
  });
  const auto tar_file = work / "reference.tar.gz";
  const double tar_pack = best_seconds(
      [&] { shell("tar --sort=name -cf - -C " + quoted(profile) + " . | gzip -6 > " + quoted(tar_file)); });
  fmt::print("pack:    ostrelin {:.3f} s ({:.1f} MB), tar | gzip -6 {:.3f} s ({:.1f} MB), ratio {:.2f}\n", ours_pack,
             archive.size() / 1e6, tar_pack, fs::file_size(tar_file) / 1e6, ours_pack / tar_pack);

  int round = 0;
  const double ours_extract = best_seconds([&] {
    const auto target = work / fmt::format("ours-{}", round++);
    fs::create_directories(target);
    auto extracted = extract_archive(archive, target);
    if (!extracted) throw std::runtime_error(extracted.error());
  });
  const double tar_extract = best_seconds([&] {
    const auto target = work / fmt::format("tar-{}", round++);
    fs::create_directories(target);
    shell("tar -xzf " + quoted(tar_file) + " -C " + quoted(target));
  });
  fmt::print("unpack:  ostrelin {:.3f} s, tar -xzf {:.3f} s, ratio {:.2f}\n", ours_extract, tar_extract,
             ours_extract / tar_extract);

  // The whole restore also sorts the tree against the local profile, flushes
  // it to disk and swaps the folders.
  // Where the time of the fastest run went, step by step.
  using Clock = std::chrono::steady_clock;
  std::vector<std::pair<std::string, Clock::time_point>> steps, fastest;
  double fastest_seconds = 1e9;
  const double ours_restore = best_seconds([&] {
    const auto target = work / fmt::format("restored-{}", round++) / "user-data";
    steps = {{"begin", Clock::now()}};
    auto restored = install_restored_profile(target, archive, ReplacedProfile::drop, 1, [&](std::string_view step) {
      steps.emplace_back(std::string(step), Clock::now());
    });
    if (!restored) throw std::runtime_error(restored.error());
    steps.emplace_back("end", Clock::now());
    const double took = std::chrono::duration<double>(steps.back().second - steps.front().second).count();
    if (took < fastest_seconds) fastest_seconds = took, fastest = steps;
  });
  fmt::print("restore: ostrelin {:.3f} s (flushed to disk), tar -xzf {:.3f} s, ratio {:.2f} (goal at most 0.80)\n",
             ours_restore, tar_extract, ours_restore / tar_extract);
  std::string breakdown;
  for (std::size_t i = 1; i < fastest.size(); ++i) {
    breakdown += fmt::format("{}{} {:.3f} s", i > 1 ? ", " : "", fastest[i].first,
                             std::chrono::duration<double>(fastest[i].second - fastest[i - 1].second).count());
  }
  fmt::print("restore steps (time up to each): {}\n", breakdown);
  fmt::print("load average {:.1f} at the end\n", load_now());

  fs::remove_all(work);
  return 0;
}
