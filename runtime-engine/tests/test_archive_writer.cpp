/*
 * Tests for pack_profile, the profile archiver. They check that its gzip output is the same byte
 * for byte on every run, that only allowed files are packed in byte order, read back with the
 * system tar, and that unsafe entries, oversize data and a missing profile are refused with the
 * expected messages. They also check that a file growing while it is read is packed at its new
 * length. Profiles and hand-checked archives come from the archive fixture helpers.
 */
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "runtime-engine/tests/archive_fixture.hpp"
#include "runtime-engine/user-data/archive/writer.hpp"
#include "tests/support/test_folder.hpp"

namespace {

using namespace runtime_engine::user_data;
using test::write_file;

std::string pack_or_fail(const std::filesystem::path& profile) {
  auto packed = pack_profile(profile);
  // Throwing the error text lets a failure report the reason pack_profile gave, rather than only a
  // missing value.
  if (!packed) throw std::runtime_error(packed.error());
  return std::move(*packed);
}

TEST(PackProfile, EmptyProfileIsTheFixedHeaderAndTwoZeroBlocksEveryTime) {
  test::TempFolder folder;
  write_file(folder.path() / "Default/Preferences", "{}");  // never travels
  const auto first = pack_or_fail(folder.path());
  // The gzip header's first ten bytes must equal a fixed sequence, so no per-run field reaches the
  // output.
  EXPECT_EQ(first.substr(0, 10), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10));
  // Preferences is not packed, so the tar holds only its two 512-byte zero end blocks: 1024 zero
  // bytes.
  EXPECT_EQ(test::gunzip(first), std::string(1024, '\0'));
  // A second pack of the unchanged folder has to be byte-identical to the first.
  EXPECT_EQ(pack_or_fail(folder.path()), first);
}

TEST(PackProfile, PacksOnlyAllowedFilesInByteOrderAndGnuTarReadsThem) {
  test::TempFolder folder;
  const auto profile = folder.path() / "user-data";
  // 18 + 120 + 11 = 149 characters, longer than the 100-byte ustar name field, so this entry
  // exercises long-name headers.
  const std::string long_name = "Default/IndexedDB/" + std::string(120, 'x') + "/000003.log";
  const std::map<std::string, std::string> packed = {
      {"Default/Cookies", "cookies"},
      {"Default/Local Storage/leveldb/CURRENT", "MANIFEST-1\n"},
      {"Default/Local Storage/leveldb/a b", std::string(70000, 'q')},
      {"Default/Network/Cookies", "network cookies"},
      {"Profile 2/Cookies-journal", ""},
      {"ostrelin-cookies.json", R"({"cookies":[],"version":1})"},
      {long_name, "long"},
  };
  for (const auto& [path, content] : packed) write_file(profile / path, content);
  for (const char* skipped : {"Default/Preferences", "Default/Cache/data", "Default/Network/Trust Tokens",
                              "DevToolsActivePort", "SingletonLock", "Profile/Cookies", "Default/Extensions/a:b"}) {
    write_file(profile / skipped, "local");
  }
  // The link sits under the profile but is absent from the expected map, so it must not appear in
  // the extraction either.
  std::filesystem::create_symlink(profile / "Default/Cookies", profile / "Default/Cookies-wal");

  const auto archive = pack_or_fail(profile);
  const auto archive_path = folder.path() / "a.tar.gz";
  write_file(archive_path, archive);
  const auto listing_path = folder.path() / "listing";
  const auto out = folder.path() / "out";
  std::filesystem::create_directories(out);
  // timeout keeps a hung tar from stalling the suite; the listing is written first and then the
  // archive is unpacked into `out`.
  const auto command = "timeout 30 tar -tvzf '" + archive_path.string() + "' > '" + listing_path.string() +
                       "' && timeout 30 tar -xzf '" + archive_path.string() + "' -C '" + out.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);

  std::map<std::string, std::string> unpacked;
  for (const auto& [path, content] : test::tree_of(out)) {
    // Folders are dropped because the expected map lists files only.
    if (content != "<dir>") unpacked[path] = content;
  }
  EXPECT_EQ(unpacked, packed);

  // One line per file, in the archive's order, which is byte order.
  std::vector<std::string> lines;
  std::istringstream listing(test::read_whole(listing_path));
  for (std::string line; std::getline(listing, line);) lines.push_back(line);
  // std::map orders its keys by comparing bytes, so walking `packed` in order gives the archive
  // order the listing must match.
  ASSERT_EQ(lines.size(), packed.size());
  auto expected = packed.begin();
  for (const auto& line : lines) {
    // Every file must be stored with mode 0600 and owner and group 0, whatever the files on disk
    // have.
    EXPECT_TRUE(line.starts_with("-rw------- 0/0")) << line;
    EXPECT_TRUE(line.ends_with(" " + expected->first)) << line;
    ++expected;
  }
}

TEST(PackProfile, RefusesUnsafeOrUnsupportedAllowedEntries) {
  struct Case {
    const char* name;
    void (*make)(const std::filesystem::path&);
    const char* message;
  };
  const Case cases[] = {
      {"pipe",
       [](const std::filesystem::path& p) {
         std::filesystem::create_directories(p / "Default/Local Storage");
         ::mkfifo((p / "Default/Local Storage/pipe").c_str(), 0600);
       },
       "浏览器数据包含不支持的文件"},
      {"colon", [](const std::filesystem::path& p) { write_file(p / "Default/Local Storage/a:b", "x"); },
       "浏览器数据路径无效"},
      {"size",
       [](const std::filesystem::path& p) {
         // Cookies is 11 bytes and Network/Cookies is max_packed_bytes − 10, so together they are
         // exactly one byte over the limit; resize_file makes the large file sparse instead of
         // writing it.
         write_file(p / "Default/Cookies", "12345678901");
         std::filesystem::resize_file(p / "Default/Cookies", 11);
         write_file(p / "Default/Network/Cookies", "");
         std::filesystem::resize_file(p / "Default/Network/Cookies", max_packed_bytes - 10);
       },
       "浏览器数据大小超过限制"},
      {"compressed size",
       [](const std::filesystem::path& p) {
         std::ifstream random("/dev/urandom", std::ios::binary);
         // Random bytes barely compress, so max_archive_bytes + 4096 of them produce a gzip stream
         // over the archive limit.
         std::string noise(max_archive_bytes + 4096, '\0');
         random.read(noise.data(), static_cast<std::streamsize>(noise.size()));
         write_file(p / "Default/Cookies", noise);
       },
       "浏览器数据压缩包超过大小限制"},
  };
  for (const auto& c : cases) {
    test::TempFolder folder;
    c.make(folder.path());
    auto packed = pack_profile(folder.path());
    ASSERT_FALSE(packed.has_value()) << c.name;
    EXPECT_EQ(packed.error(), c.message) << c.name;
  }
}

TEST(PackProfile, MissingProfileIsRetriedFiveTimes) {
  test::TempFolder folder;
  const auto started = std::chrono::steady_clock::now();
  auto packed = pack_profile(folder.path() / "absent");
  const auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(packed.has_value());
  EXPECT_EQ(packed.error(), "浏览器文件在打包期间发生变化: No such file or directory");
  // Only the elapsed time shows that retries happened: at least 1.5 s must pass before the error
  // is returned.
  EXPECT_GE(waited, std::chrono::milliseconds(1500));
}

TEST(PackProfile, AFileThatGrowsWhileReadIsPackedAgainAtItsNewLength) {
  test::TempFolder folder;
  const auto file = folder.path() / "Default/Cookies";
  write_file(file, "");
  // A sparse 24 MiB file; the existing comment explains the length.
  std::filesystem::resize_file(file, 24 << 20);  // long enough to be read after the append
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // IN_OPEN fires when pack_profile opens the file; the thread then appends five bytes while
  // reading is under way.
  ASSERT_GE(::inotify_add_watch(watch, file.c_str(), IN_OPEN), 0);
  std::jthread grower([&] {
    char event[sizeof(inotify_event) + 256];
    // The watcher reads a single event, so the thread's own open of the file does not trigger a
    // second append.
    if (::read(watch, event, sizeof event) > 0) std::ofstream(file, std::ios::app) << "grown";
  });
  auto packed = pack_profile(folder.path());
  grower.join();
  ::close(watch);
  ASSERT_TRUE(packed.has_value()) << packed.error();
  const auto tar = test::gunzip(*packed);
  // Offset 124 is the ustar size field of the first header, which is this file's only header;
  // 25165824 + 5 = 25165829 bytes, written as 11 octal digits.
  EXPECT_EQ(tar.substr(124, 11), fmt::format("{:011o}", (24 << 20) + 5));
}

}  // namespace
