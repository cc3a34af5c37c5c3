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

TEST(ToolNames, FrontEndHandlesEveryCatalogueToolAndNoOther) {
  const std::string table = read_source("apps/desktop/src/agent/agentTools.ts");
  const auto start = table.find("export const AGENT_TOOLS = {");
  ASSERT_NE(start, std::string::npos);
  const std::string body = table.substr(start, table.find("} as const", start) - start);
  const auto front_end = matches(body, std::regex(R"re(\n  ([a-z_]+): '[a-z]+',)re"));
  EXPECT_EQ(front_end, catalogue_names());
  EXPECT_EQ(front_end.size(), 29u);
}

TEST(ToolNames, FrontEndHasANodeForEveryPageAction) {
  const std::string table = read_source("apps/desktop/src/agent/browserNode.ts");
  const auto start = table.find("const ACTION_NODES");
  ASSERT_NE(start, std::string::npos);
  const std::string body = table.substr(start, table.find("};", start) - start);
  const auto front_end = matches(body, std::regex(R"re(\n  ([a-z_]+): ')re"));
  std::set<std::string> actions;
  for (const auto& tool : protocol::tools()) {
    if (tool["name"] != "browser_action") continue;
    for (const auto& action : tool["inputSchema"]["properties"]["action"]["enum"])
      actions.insert(action.get<std::string>());
  }
  EXPECT_EQ(front_end, actions);
  EXPECT_EQ(front_end.size(), 18u);
}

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
