// Each tool's name is spelled on both sides of the gateway: the catalogue
// here, the REST routes, and the front end's table of tool handlers
// (apps/desktop/src/agent/agentTools.ts). These tests hold the three equal.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "desktop-mcp/protocol/catalogue.hpp"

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

TEST(ToolNames, EveryRestRouteNamesACatalogueTool) {
  const auto routed =
      matches(read_source("desktop-mcp/api/route.cpp"), std::regex(R"re(make\("[A-Z]+", "([a-z_]+)")re"));
  ASSERT_FALSE(routed.empty());
  const auto catalogue = catalogue_names();
  for (const auto& tool : routed) EXPECT_TRUE(catalogue.contains(tool)) << tool;
}

}  // namespace
}  // namespace desktop_mcp
