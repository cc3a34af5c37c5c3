// The connection store: strict reading, the indented layout, owner-only writes.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/io/files.hpp"
#include "desktop-mcp/store/config.hpp"
#include "tests/support/test_folder.hpp"

namespace desktop_mcp {
namespace {

// A store text that must not parse, and the reason shown when it does.
struct Refused {
  const char* why;
  std::string text;
};

// Repeated members inside a record are refused, as with "port twice" and "token twice". Yet a
// repeated client name under "links" is accepted in the next test, and the later one wins.
TEST(ConnectionStore, RefusesMalformedStores) {
  const std::vector<Refused> cases = {
      {"empty", ""},
      {"no links", R"({"port":1})"},
      {"port too large", R"({"port":70000,"links":{}})"},
      {"negative port", R"({"port":-1,"links":{}})"},
      {"fractional port", R"({"port":1.0,"links":{}})"},
      {"port twice", R"({"port":1,"port":2,"links":{}})"},
      {"token twice", R"({"port":1,"links":{"a":{"token":"t","token":"u","identity":["x","y"]}}})"},
      {"userId twice",
       R"({"port":1,"links":{"a":{"token":"t","identity":{"userId":"x","userId":"x","organizationId":"y"}}}})"},
      {"token not a string", R"({"port":1,"links":{"a":{"token":5,"identity":["x","y"]}}})"},
      {"identity incomplete", R"({"port":1,"links":{"a":{"token":"t","identity":{"userId":"x"}}}})"},
      {"byte order mark", "\xEF\xBB\xBF{\"port\":1,\"links\":{}}"},
      {"trailing text", R"({"port":1,"links":{}} x)"},
      {"positional too long", R"([1,{},2])"},
      {"invalid utf-8", "{\"port\":1,\"links\":{\"\xff\":{\"token\":\"t\",\"identity\":[\"x\",\"y\"]}}}"},
  };
  for (const auto& c : cases) EXPECT_FALSE(parse_config(c.text).has_value()) << c.why;
}

// Accepted on purpose: surrounding white space including CRLF and a tab, unknown members ("note",
// "x", "name"), links before port, and an identity given either positionally or as an object in
// any key order.
TEST(ConnectionStore, ReadsLenientlyWhereAllowed) {
  auto config = parse_config(
      " \n{\"note\":1,\"links\":{\"api\":{\"token\":\"a\",\"identity\":[\"u\",\"o\"],\"x\":[]},"
      "\"api\":[\"b\",{\"organizationId\":\"o2\",\"userId\":\"u2\",\"name\":\"n\"}]},\"port\":8080}\r\n\t");
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->port, 8080);
  ASSERT_EQ(config->links.size(), 1u);
  const Link& link = config->links.at("api");  // the later of two equal names wins
  EXPECT_EQ(link.token, "b");
  EXPECT_EQ(link.identity, (Identity{"u2", "o2"}));
  // A positional store of exactly two items is accepted: port 0 and no links. Three items are
  // refused above.
  EXPECT_TRUE(parse_config(R"([0,{}])").has_value());
}

// Port comes before links, indentation is two spaces, there is no final newline, and empty links
// are written as {}.
TEST(ConnectionStore, WritesTheIndentedLayout) {
  Config config;
  config.port = 43117;
  EXPECT_EQ(write_config(config), "{\n  \"port\": 43117,\n  \"links\": {}\n}");
  config.links["claude"] = Link{"t\x01\"", Identity{"用户", "o"}};
  EXPECT_EQ(write_config(config),
            "{\n  \"port\": 43117,\n  \"links\": {\n    \"claude\": {\n      \"token\": \"t\\u0001\\\"\",\n"
            "      \"identity\": {\n        \"userId\": \"用户\",\n        \"organizationId\": \"o\"\n      }\n    }\n"
            "  }\n}");
  // Parsing the written text and writing it again must reproduce the same bytes.
  auto again = parse_config(write_config(config));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(write_config(*again), write_config(config));
}

TEST(SavePrivate, CreatesFoldersAndOwnerOnlyFile) {
  test::TempFolder folder;
  auto path = folder.path() / "a" / "b" / "mcp-connections.json";
  ASSERT_TRUE(save_private(path, "one").has_value());
  // Loosening the mode between saves shows that each replacement sets 0600 again, not just the
  // first creation.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  ASSERT_TRUE(save_private(path, "two").has_value());
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(*common::files::read_file(path), "two");
  // A bare relative name has no parent folder to create, and the save is refused with this text.
  EXPECT_EQ(save_private("relative-without-folder.json", "x").error(), "missing config directory");
}

TEST(SavePrivate, FailedReplacementLeavesNothingBehind) {
  test::TempFolder folder;
  auto target = folder.path() / "mcp-connections.json";
  std::filesystem::create_directory(target);  // renaming a file onto a folder fails
  std::filesystem::create_directory(target / "inside");
  // Renaming onto a folder that holds an entry fails, so the save must report failure.
  EXPECT_FALSE(save_private(target, "x").has_value());
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    names.push_back(entry.path().filename());
  }
  // Exactly one entry remains, meaning no temporary file was left beside the target after the
  // failure.
  EXPECT_EQ(names, std::vector<std::string>{"mcp-connections.json"});
  EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
}

}  // namespace
}  // namespace desktop_mcp
