// Each tool's name is spelled on both sides of the gateway: in its entry
// here, from which the catalogue and the REST routes are made, and in the
// front end's table of tool handlers (apps/desktop/src/agent/agentTools.ts);
// each page action in the entry of "browser_action" and in the front end's
// table of action nodes (apps/desktop/src/agent/browserNode.ts). These tests
// hold the sides equal.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <ostream>
#include <regex>
#include <set>
#include <string>

#include "desktop-mcp/api/route.hpp"
#include "desktop-mcp/protocol/catalogue.hpp"
#include "desktop-mcp/protocol/tool_entry.hpp"

namespace desktop_mcp {
namespace {

std::string read_source(const std::string& relative) {
  std::ifstream in(std::string(OSTRELIN_SOURCE_DIR) + "/" + relative);
  EXPECT_TRUE(in) << relative;
  return {std::istreambuf_iterator<char>(in), {}};
}

std::set<std::string> catalogue_names() {
  std::set<std::string> names;
  for (const auto& tool : protocol::tools()) names.insert(tool["name"].get<std::string>());
  return names;
}

// Every match of `pattern`'s first group in `text`.
std::set<std::string> matches(const std::string& text, const std::regex& pattern) {
  std::set<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) found.insert((*it)[1].str());
  return found;
}

std::set<std::string> page_actions() {
  std::set<std::string> actions;
  for (const auto& tool : protocol::tools()) {
    if (tool["name"] != "browser_action") continue;
    for (const auto& action : tool["inputSchema"]["properties"]["action"]["enum"])
      actions.insert(action.get<std::string>());
  }
  return actions;
}

// A table of the front end's that names what the gateway's entries name.
struct FrontEndTable {
  const char* name;
  const char* source;
  const char* opening;  // where the table begins in the source
  const char* closing;  // the first text after its end
  const char* key;      // a key of the table, its name the first group
  std::set<std::string> (*native)();
  std::size_t size;
};

void PrintTo(const FrontEndTable& row, std::ostream* os) { *os << row.source; }

class FrontEndTables : public testing::TestWithParam<FrontEndTable> {};

TEST_P(FrontEndTables, NameWhatTheEntriesNameAndNoMore) {
  const FrontEndTable& row = GetParam();
  const std::string text = read_source(row.source);
  const auto start = text.find(row.opening);
  ASSERT_NE(start, std::string::npos) << row.source;
  const std::string body = text.substr(start, text.find(row.closing, start) - start);
  const auto front_end = matches(body, std::regex(row.key));
  EXPECT_EQ(front_end, row.native());
  EXPECT_EQ(front_end.size(), row.size);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(ToolNames, FrontEndTables, testing::Values(
    // The tool handlers: every catalogue tool and no other.
    FrontEndTable{"ToolHandlers", "apps/desktop/src/agent/agentTools.ts", "export const AGENT_TOOLS = {", "} as const",
                  R"re(\n  ([a-z_]+): '[a-z]+',)re", catalogue_names, 29},
    // The action nodes: one for every page action.
    FrontEndTable{"ActionNodes", "apps/desktop/src/agent/browserNode.ts", "const ACTION_NODES", "};",
                  R"re(\n  ([a-z_]+): ')re", page_actions, 18}),
    [](const testing::TestParamInfo<FrontEndTable>& info) { return std::string(info.param.name); });
// clang-format on

// A concrete path of a route: the target an account, every parameter 7, an
// action its first word.
std::string sample_path(const protocol::RestPath& path) {
  std::string text(path.pattern);
  auto put = [&text](std::string_view placeholder, std::string_view value) {
    if (auto at = text.find(placeholder); at != std::string::npos) text.replace(at, placeholder.size(), value);
  };
  put("{target}", "accounts/{accountId}");
  if (!path.actions.empty()) {
    std::string word(path.actions.front());
    std::replace(word.begin(), word.end(), '_', '-');
    put("{action}", word);
  }
  for (auto open = text.find('{'); open != std::string::npos; open = text.find('{')) {
    text.replace(open, text.find('}', open) - open + 1, "7");
  }
  return text;
}

TEST(ToolNames, EveryRestRouteNamesACatalogueTool) {
  const auto catalogue = catalogue_names();
  std::size_t routes = 0;
  for (const auto& entry : protocol::tool_entries()) {
    for (const auto& path : entry.routes) {
      const auto concrete = sample_path(path);
      SCOPED_TRACE(std::string(path.method) + " " + concrete);
      auto found = api::route(concrete, path.method);
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(found->tool, entry.name);
      EXPECT_EQ(found->method, path.method);
      EXPECT_TRUE(catalogue.contains(found->tool));
      ++routes;
    }
  }
  EXPECT_EQ(routes, 34u);
}

}  // namespace
}  // namespace desktop_mcp
