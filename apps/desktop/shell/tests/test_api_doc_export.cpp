// Writing the API document: the name given back for the chosen path.
#include <gtest/gtest.h>

#include "apps/desktop/shell/commands/mcp.hpp"
#include "common/io/files.hpp"
#include "desktop-mcp/api/document.hpp"
#include "tests/support/test_folder.hpp"

namespace shell::commands {
namespace {

TEST(ApiDocExport, GivesTheSavedNameOrTheProposedOne) {
  test::TempFolder folder;
  struct Case {
    std::string file;
    std::string name;
  };
  const Case cases[] = {
      {"notes.md", "notes.md"}, {"说明.txt", "说明.txt"}, {"\xff\xfe.md", "ostrelin-http-api.md"},  // not UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto saved = write_http_api_doc(folder.path() / c.file);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(*saved, c.name);
    EXPECT_EQ(*common::files::read_file(folder.path() / c.file), desktop_mcp::api::http_api_document().value());
  }
}

// A template that does not expand is never saved in its place.
TEST(ApiDocExport, FailsWithoutADocument) {
  test::TempFolder folder;
  const std::expected<std::string, std::string> missing =
      std::unexpected(std::string("API document template does not expand: list_accounts has no field serch"));
  auto saved = write_http_api_doc(folder.path() / "api.md", missing);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(),
            "无法保存 HTTP API 文档：API document template does not expand: list_accounts has no field serch");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "api.md"));
}

}  // namespace
}  // namespace shell::commands
