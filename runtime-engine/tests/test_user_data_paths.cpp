/*
 * Table tests for the rules that decide which profile paths are excluded, uploaded, or usable as
 * archive names, and for the archive digest helpers. Each case feeds one path or text to a single
 * function and checks the verdict, printing the input when it fails. Fixed inputs pin the exact
 * SHA-256 and Base64 MD5 outputs.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime-engine/user-data/archive/digest.hpp"
#include "runtime-engine/user-data/archive/paths.hpp"

namespace {

using namespace runtime_engine::user_data;

TEST(UserDataPaths, ExcludedTable) {
  // Cache folders match with either separator. "Singleton*" and "DevToolsActivePort" are excluded
  // only at the top level and only in exact case, so the lower-case and "Default/" variants stay
  // included.
  const std::pair<const char*, bool> cases[] = {
      {"Default/Cache/Cache_Data/index", true},
      {"Default\\ShaderCache\\data", true},
      {"GraphiteDawnCache", true},
      {"SingletonLock", true},
      {"SingletonSocket", true},
      {"SingletonCookie", true},
      {"Default/SingletonLock", false},
      {"singletonLock", false},
      {"DevToolsActivePort", true},
      {"devtoolsactiveport", false},
      {"Default/DevToolsActivePort", false},
      {"Default/Cookies", false},
  };
  for (const auto& [path, excluded] : cases) EXPECT_EQ(excluded_path(path), excluded) << path;
}

TEST(UserDataPaths, UploadAllowedTable) {
  struct Case {
    const char* path;
    bool as_file;
    bool as_folder;
    bool all_below;  // everything below it, as a folder
  };
  // A profile folder is "Default" or "Profile " followed by digits and nothing else, so "Profile
  // ", "Profile 3a", "Profile3" and "profile 3" are all refused. "Network" is allowed as a folder,
  // but only its cookie files may be uploaded, not "Trust Tokens". The cookie snapshot is accepted
  // only at the top level and only as a file.
  const Case cases[] = {
      {"ostrelin-cookies.json", true, false, false},
      {"Default/ostrelin-cookies.json", false, false, false},
      {"Default", false, true, false},
      {"Profile 3", false, true, false},
      {"Profile 27/Cookies", true, false, false},
      {"Profile ", false, false, false},
      {"Profile 3a", false, false, false},
      {"profile 3", false, false, false},
      {"Profile3", false, false, false},
      {"Default/Cookies", true, false, false},
      {"Default/Cookies-journal", true, false, false},
      {"Default/Cookies-wal", true, false, false},
      {"Default/Cookies-shm", true, false, false},
      {"Default/Network", false, true, false},
      {"Default/Network/Cookies", true, false, false},
      {"Default/Network/Cookies-journal", true, false, false},
      {"Default/Network/Trust Tokens", false, false, false},
      {"Default/Local Storage", false, true, true},
      {"Default/Local Storage/leveldb", true, true, true},
      {"Default/IndexedDB", false, true, true},
      {"Default/IndexedDB/file__0.indexeddb.leveldb/000003.log", true, true, true},
      {"Default/Preferences", false, false, false},
      {"Default/Extensions", false, false, false},
      {"Other/Cookies", false, false, false},
      {"Other/IndexedDB", false, false, false},
      {"Default/IndexedDB2", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(upload_allowed(c.path, EntryKind::file), c.as_file) << c.path;
    EXPECT_EQ(upload_allowed(c.path, EntryKind::folder), c.as_folder) << c.path;
    EXPECT_EQ(upload_allows_all_below(c.path), c.all_below) << c.path;
    // For each whole folder, four sample paths below it must pass as both kinds. These include
    // "Cookies", "Cache/index" and "Preferences", which would be refused or excluded elsewhere.
    if (c.all_below) {
      for (const auto* below : {"/x", "/Cookies", "/Cache/index", "/a/Preferences"}) {
        const auto path = std::string(c.path) + below;
        EXPECT_TRUE(upload_allowed(path, EntryKind::file) && upload_allowed(path, EntryKind::folder)) << path;
      }
    }
  }
}

TEST(UserDataPaths, ValidRelativePathTable) {
  // The NUL case needs the explicit length 16, because a plain C string would end at the NUL.
  // "Default/..." is valid since "..." is not "..". "Default/Cache/x" and "SingletonLock" fail
  // because they are excluded.
  const std::pair<std::string, bool> cases[] = {
      {"", false},
      {"Default//Cookies", false},
      {"Default/", false},
      {"/Default", false},
      {"./Default", false},
      {"Default/../x", false},
      {"..", false},
      {"a:b", false},
      {"Default\\Cookies", false},
      {std::string("Default/Coo\0kies", 16), false},
      {"Default/Cache/x", false},
      {"SingletonLock", false},
      {"Default/Cookies", true},
      {"Default/Local Storage/leveldb/CURRENT", true},
      {"Default/...", true},
  };
  for (const auto& [path, valid] : cases) EXPECT_EQ(valid_relative_path(path), valid) << path;
}

TEST(ArchiveDigest, ValidDigestTable) {
  // hex64 is 64 copies of 'a'. The failing cases are one upper-case digit, 63 digits, 65 digits,
  // an upper-case prefix, a non-hex 'g', and empty text.
  const std::string hex64(64, 'a');
  const std::pair<std::string, bool> cases[] = {
      {"sha256:" + hex64, true},
      {"sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", true},
      {"sha256:" + hex64.substr(1) + "A", false},
      {"sha256:" + hex64.substr(1), false},
      {"sha256:" + hex64 + "a", false},
      {"SHA256:" + hex64, false},
      {"sha256:" + hex64.substr(1) + "g", false},
      {"", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(valid_digest(text), valid) << text;
}

TEST(ArchiveDigest, KnownDigests) {
  // "abc" is the standard SHA-256 test vector. The empty MD5 shows the 24-character Base64 form
  // with its "==" padding.
  EXPECT_EQ(data_digest("abc"), "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_TRUE(valid_digest(data_digest("")));
  EXPECT_EQ(content_md5(""), "1B2M2Y8AsgTpgAmY7PhCfg==");
  EXPECT_EQ(content_md5("abc"), "kAFQmDzST7DWlj99KOF/cg==");
}

}  // namespace
