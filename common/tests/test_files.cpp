/*
 * Tests the file and descriptor helpers on real temporary folders. It covers atomic replacement
 * and its cleanup on failure, write_file under each existing-file rule (including through a
 * symbolic link), reporting a full device, reading and sending on socket pairs, and creating
 * folders with private modes. Each case builds its own TempFolder, so cases share no files.
 * names_in lists a folder's entries sorted, so a leftover temporary file shows up as an extra
 * name.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>

#include "common/io/files.hpp"
#include "tests/support/test_folder.hpp"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory order is unspecified, so the names are sorted before they are compared with an
  // expected list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReplaceAtomically, WritesTheContentWithTheRequestedMode) {
  test::TempFolder dir;
  auto target = dir.path() / "secret.json";
  ASSERT_TRUE(common::files::replace_atomically(target, "old", common::files::Access::owner));
  // The second call replaces an existing file. Afterwards the mode must be 0600 and no temporary
  // file may remain next to the target.
  ASSERT_TRUE(common::files::replace_atomically(target, "{\"a\":1}", common::files::Access::owner));
  EXPECT_EQ(*common::files::read_file(target), "{\"a\":1}");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"secret.json"});
}

TEST(ReplaceAtomically, FailureLeavesTargetAndNoTemporaryFile) {
  test::TempFolder dir;
  // The target is a non-empty folder: the rename fails after the write.
  auto target = dir.path() / "taken";
  fs::create_directories(target / "inner");
  auto result = common::files::replace_atomically(target, "data", common::files::Access::shared);
  ASSERT_FALSE(result);
  EXPECT_TRUE(fs::is_directory(target / "inner"));
  // Only the original entry may remain: the temporary file written before the failed rename must
  // have been removed.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"taken"});
}

TEST(ReplaceAtomically, MissingFolderIsAnError) {
  test::TempFolder dir;
  auto result = common::files::replace_atomically(dir.path() / "no" / "file", "x", common::files::Access::shared);
  ASSERT_FALSE(result);
  // The error reports the missing parent folder itself, not a generic failure.
  EXPECT_EQ(result.error(), std::errc::no_such_file_or_directory);
}

// write_file with each way of treating an existing file: contents, mode and
// the error, with a link and a full device among them.
TEST(WriteFile, CreatesReplacesOrRefuses) {
  using common::files::Access;
  using common::files::Existing;
  struct Case {
    const char* name;
    const char* before;  // content of an existing file, none for no file
    bool through_link;   // the path is a link to that file
    Access access;
    Existing existing;
    std::errc error;    // std::errc() for success
    const char* after;  // content of the file afterwards
    unsigned mode;      // its mode afterwards (0 for not checked)
  };
  // The owner case writes over a 0644 file and expects 0600, so a replacement never keeps a wider
  // old mode. Both refused cases expect the old content and mode 0644 to stay untouched.
  const Case cases[] = {
      {"new shared file", nullptr, false, Access::shared, Existing::replace, std::errc(), "new", 0},
      {"replaced keeps no wider mode", "old secret", false, Access::owner, Existing::replace, std::errc(), "new", 0600},
      {"refused when it exists", "old", false, Access::shared, Existing::refuse, std::errc::file_exists, "old", 0644},
      {"refused through a link", "old", true, Access::owner, Existing::refuse, std::errc::file_exists, "old", 0644},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder dir;
    const auto real = dir.path() / "real";
    auto path = real;
    if (c.before) {
      ASSERT_TRUE(common::files::write_file(real, c.before));
      // The mode is forced to 0644 after the first write, so every case starts from a known mode
      // whatever write_file's default is.
      fs::permissions(real, fs::perms(0644));
    }
    if (c.through_link) {
      path = dir.path() / "link";
      // For the link case the written path is the link, while the checks read the real file.
      // Refusing must therefore notice a file reached through a link.
      fs::create_symlink(real, path);
    }
    auto written = common::files::write_file(path, "new", c.access, {.existing = c.existing});
    if (c.error == std::errc()) {
      EXPECT_TRUE(written) << written.error().message();
    } else {
      ASSERT_FALSE(written);
      EXPECT_EQ(written.error(), c.error);
    }
    EXPECT_EQ(*common::files::read_file(real), c.after);
    struct stat info {};
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    if (c.mode) {
      EXPECT_EQ(info.st_mode & 0777, c.mode);
    }
  }
}

TEST(WriteFile, ReportsAFullDevice) {
  // /dev/full accepts the open but fails every write with ENOSPC. Flush::data also asks for a
  // flush, and the failure must surface as the call's error.
  auto written = common::files::write_file("/dev/full", "bytes", common::files::Access::shared,
                                           {.flush = common::files::Flush::data});
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), std::errc::no_space_on_device);
}

// A connected pair of local stream sockets, closed when dropped.
struct SocketPair {
  common::files::Descriptor a, b;
  SocketPair() {
    int ends[2];
    // If socketpair fails, both Descriptors stay empty, which each test catches with
    // ASSERT_TRUE(pair.a && pair.b).
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
      a = common::files::Descriptor(ends[0]);
      b = common::files::Descriptor(ends[1]);
    }
  }
};

TEST(ReadAll, ReadsToTheEndOrTheLimitAndKeepsWhatCameBeforeAFailure) {
  struct Case {
    const char* name;
    std::size_t limit;
    bool peer_closes;
    bool succeeds;
    std::string read;
  };
  // Eleven bytes are sent before each read. With the peer closed, the read ends at end of stream.
  // With limit 5 it stops after five bytes without waiting for more. With neither, the 50 ms
  // receive limit fails the read, yet all eleven bytes stay in out.
  const Case cases[] = {
      {"to the end", std::string::npos, true, true, "hello world"},
      {"to the limit", 5, false, true, "hello"},
      // The peer stays silent: the receive time limit ends the read.
      {"time limit", std::string::npos, false, false, "hello world"},
  };
  for (const auto& c : cases) {
    SocketPair pair;
    ASSERT_TRUE(pair.a && pair.b);
    // {0, 50'000} means 0 s plus 50 000 µs, which is 50 ms.
    timeval limit{0, 50'000};
    ::setsockopt(pair.b.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ASSERT_TRUE(common::files::send_all(pair.a.get(), "hello world"));
    // Closing the sending end is what gives read_all its end of stream.
    if (c.peer_closes) (void)pair.a.close();
    std::string out;
    auto read = common::files::read_all(pair.b.get(), out, c.limit);
    EXPECT_EQ(read.has_value(), c.succeeds) << c.name;
    EXPECT_EQ(out, c.read) << c.name;
  }
}

TEST(SendAll, APeerThatHasGoneIsAnErrorNotASignal) {
  SocketPair pair;
  ASSERT_TRUE(pair.a && pair.b);
  (void)pair.b.close();
  // By default, writing to a socket whose peer has closed raises SIGPIPE. send_all must instead
  // return EPIPE as an error, so the test process survives.
  auto sent = common::files::send_all(pair.a.get(), "bytes");
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), std::errc::broken_pipe);
}

TEST(CreateFolders, CreatesPrivateParentsAndAcceptsAnExistingFolder) {
  test::TempFolder dir;
  auto mode = [](const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0u;
  };
  auto deep = dir.path() / "a" / "b" / "c";
  ASSERT_TRUE(common::files::create_folders(deep));
  ASSERT_TRUE(common::files::create_folders(deep));
  EXPECT_TRUE(fs::is_directory(deep));
  // Every newly made level must be 0700, not only the last one.
  for (const auto& made : {dir.path() / "a", dir.path() / "a" / "b", deep}) EXPECT_EQ(mode(made), 0700u) << made;
  ::chmod(deep.c_str(), 0755);
  ASSERT_TRUE(common::files::create_folders(deep));
  EXPECT_EQ(mode(deep), 0755u) << "an existing folder keeps its mode";
  ASSERT_TRUE(common::files::create_private_folder(deep));
  EXPECT_EQ(mode(deep), 0700u) << "unless it is made private";
  ASSERT_TRUE(common::files::write_file(dir.path() / "file", "x"));
  // A regular file in the middle of the path makes creation fail with ENOTDIR.
  EXPECT_EQ(common::files::create_folders(dir.path() / "file" / "below").error(), std::errc::not_a_directory);
}

}  // namespace
