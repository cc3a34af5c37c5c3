// The catalogue as agents receive it: order and byte-exact serialisations.
#include <gtest/gtest.h>

#include "common/json/json_write.hpp"
#include "desktop-mcp/protocol/catalogue.hpp"

namespace desktop_mcp::protocol {
namespace {

// Every expected text in this file lists object members in alphabetical order while arrays such as
// enums keep their own order, so these byte comparisons depend on the member order that
// write_compact produces for a Json value.
std::string compact(const Json& value) { return common::json::write_compact(value); }

// A linear scan that returns the first tool whose "name" equals `name`, and throws when none does,
// so a missing tool fails the test instead of yielding a bad reference. The reference points into
// `list`, which is why callers hold `auto list = tools();` in a variable rather than passing a
// temporary that would be gone before the reference is used.
const Json& tool_named(const std::vector<Json>& list, std::string_view name) {
  for (const auto& tool : list) {
    if (tool["name"] == name) return tool;
  }
  throw std::runtime_error("no tool " + std::string(name));
}

// Compares the whole sequence of 29 names, so adding, dropping, renaming or reordering any tool
// fails here.
TEST(Catalogue, OrderOfTheWholeList) {
  const std::vector<std::string> expected = {"list_accounts",
                                             "start_browser_session",
                                             "list_browser_sessions",
                                             "stop_browser_session",
                                             "start_account",
                                             "stop_account",
                                             "browser_snapshot",
                                             "browser_screenshot",
                                             "browser_action",
                                             "get_element_locator",
                                             "browser_tabs",
                                             "browser_dialog",
                                             "browser_downloads",
                                             "get_automation_schema",
                                             "validate_automation_script",
                                             "create_automation_script",
                                             "update_automation_script",
                                             "get_automation_script",
                                             "run_automation_script",
                                             "get_automation_run",
                                             "list_automation_runs",
                                             "search_contents",
                                             "get_content",
                                             "create_content",
                                             "update_content",
                                             "copy_content",
                                             "archive_content",
                                             "restore_content",
                                             "upload_media"};
  std::vector<std::string> names;
  for (const auto& tool : tools()) names.push_back(tool["name"]);
  EXPECT_EQ(names, expected);
  // The ready-made list text must be byte-identical to compacting tools() itself, so the two
  // cannot drift apart.
  EXPECT_EQ(compact(Json(tools())), tools_list_text());
}

// One golden sample: a tool name, a JSON Pointer into that tool's definition, and the exact
// compact text expected there.
struct Golden {
  const char* tool;
  // The empty pointer "" addresses the whole definition; "/inputSchema/required" addresses the
  // required array of its input schema.
  const char* pointer;  // inside the definition
  const char* text;     // compact JSON
};

class CatalogueGolden : public ::testing::TestWithParam<Golden> {};

// at() with a JSON Pointer throws when the path does not exist, so a member missing from a
// definition makes the case fail instead of being compared as null.
TEST_P(CatalogueGolden, SerialisesExactly) {
  const auto& golden = GetParam();
  auto list = tools();
  const Json& definition = tool_named(list, golden.tool);
  EXPECT_EQ(compact(definition.at(Json::json_pointer(golden.pointer))), golden.text);
}

// The samples set near-identical shapes side by side. list_browser_sessions has no "required"
// member while get_automation_schema has an empty one. accountId is a plain string for
// stop_account and browser_action but carries "format":"uuid" for browser_tabs.
INSTANTIATE_TEST_SUITE_P(
    Samples, CatalogueGolden,
    ::testing::Values(
        Golden{
            "get_automation_script", "",
            R"({"annotations":{"destructiveHint":false,"idempotentHint":true,"readOnlyHint":true},"description":"Read an existing script and its graph/version in the current team.","inputSchema":{"additionalProperties":false,"properties":{"scriptId":{"format":"uuid","type":"string"}},"required":["scriptId"],"type":"object"},"name":"get_automation_script"})"},
        Golden{
            "get_content", "",
            R"({"annotations":{"destructiveHint":false,"idempotentHint":true,"readOnlyHint":true},"description":"Read team content, media metadata, and revision before editing.","inputSchema":{"additionalProperties":false,"properties":{"contentId":{"format":"uuid","type":"string"}},"required":["contentId"],"type":"object"},"name":"get_content"})"},
        Golden{"list_browser_sessions", "/inputSchema",
               R"({"additionalProperties":false,"properties":{},"type":"object"})"},
        Golden{"get_automation_schema", "/inputSchema",
               R"({"additionalProperties":false,"properties":{},"required":[],"type":"object"})"},
        Golden{"browser_snapshot", "/inputSchema/required", "[]"},
        Golden{"browser_screenshot", "/inputSchema/required", "[]"},
        Golden{"search_contents", "/inputSchema/required", "[]"},
        Golden{"search_contents", "/inputSchema/properties/kind",
               R"({"enum":["text","image","video","document"],"type":"string"})"},
        Golden{"list_automation_runs", "/inputSchema/properties/limit",
               R"({"default":20,"maximum":100,"minimum":1,"type":"integer"})"},
        Golden{"start_account", "/annotations",
               R"({"destructiveHint":true,"idempotentHint":false,"readOnlyHint":false})"},
        Golden{"start_browser_session", "/inputSchema/properties/idleTimeoutSec",
               R"({"maximum":3600,"minimum":30,"type":"integer"})"},
        Golden{"start_browser_session", "/inputSchema/properties/proxy/properties/port",
               R"({"maximum":65535,"minimum":1,"type":"integer"})"},
        Golden{"stop_account", "/inputSchema/properties/accountId", R"({"type":"string"})"},
        Golden{"browser_action", "/inputSchema/properties/accountId", R"({"type":"string"})"},
        Golden{"browser_tabs", "/inputSchema/properties/accountId", R"({"format":"uuid","type":"string"})"},
        Golden{
            "browser_action", "/inputSchema/properties/action/enum",
            R"(["click","fill","scroll","upload","navigate","open_new_tab","press_key","select_option","wait_for","type_text","focus","set_checked","hover","double_click","right_click","drag","click_at","wheel"])"},
        Golden{
            "browser_action", "/inputSchema/properties/mediaId",
            R"({"description":"Required only for upload. Existing authorized content-library media UUID; never a local path.","type":"string"})"},
        Golden{"browser_action", "/inputSchema/properties/url", R"({"maxLength":2048,"type":"string"})"}));

// Absence is checked on its own because a missing member and an empty one serialise differently,
// and agents receive the bytes.
TEST(Catalogue, MembersPresentOrAbsent) {
  auto list = tools();
  for (const char* name : {"browser_tabs", "browser_dialog", "browser_downloads"}) {
    EXPECT_FALSE(tool_named(list, name).contains("annotations")) << name;
  }
  // These four schemas omit "required" altogether, unlike browser_snapshot, browser_screenshot and
  // search_contents, which carry an empty array.
  for (const char* name : {"list_accounts", "start_browser_session", "list_browser_sessions", "list_automation_runs"}) {
    EXPECT_FALSE(tool_named(list, name)["inputSchema"].contains("required")) << name;
  }
  EXPECT_FALSE(tool_named(list, "browser_downloads")["inputSchema"]["properties"].contains("tabId"));
  // Serialised properties of browser_action run from accountId, action, checked to x, y.
  std::string text = compact(tool_named(list, "browser_action")["inputSchema"]["properties"]);
  // Only the two ends of the properties object are checked. With alphabetical member order,
  // accountId must come first and y last, and x and y share the range 0 to 100000.
  EXPECT_TRUE(text.starts_with(R"({"accountId":{"type":"string"},"action":{"enum":)"));
  EXPECT_TRUE(text.ends_with(
      R"("x":{"maximum":100000,"minimum":0,"type":"integer"},"y":{"maximum":100000,"minimum":0,"type":"integer"}})"));
}

// The lookup is case-sensitive: a name differing only in the case of its first letter finds
// nothing, and so does the empty name.
TEST(Catalogue, FindToolMatchesExactly) {
  EXPECT_TRUE(find_tool("upload_media").has_value());
  EXPECT_FALSE(find_tool("Upload_media").has_value());
  EXPECT_FALSE(find_tool("").has_value());
}

}  // namespace
}  // namespace desktop_mcp::protocol
