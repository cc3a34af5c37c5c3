// Tool results as agents receive them.
#include <gtest/gtest.h>

#include "common/json/json_write.hpp"
#include "desktop-mcp/protocol/tool_result.hpp"

namespace desktop_mcp::protocol {
namespace {

// One row of the table: the tool that produced the result matters, since browser_screenshot
// outputs get an image block while list_accounts outputs are only passed on as text.
struct Case {
  const char* tool;
  std::string result;    // JSON text
  std::string expected;  // compact JSON text of the MCP tool result
};

// Prints at most the first 120 characters of the result, so the screenshot cases, whose data URLs
// run to millions of characters, keep the test log readable.
void PrintTo(const Case& c, std::ostream* os) { *os << c.tool << " " << c.result.substr(0, 120); }

class ToolResult : public ::testing::TestWithParam<Case> {};

TEST_P(ToolResult, Shapes) {
  const auto& c = GetParam();
  // The check compares written text, so key order counts: the expected texts list keys
  // alphabetically (for example "a" before "b" though the input gives "b" first), and non-ASCII
  // text stays unescaped.
  EXPECT_EQ(common::json::write_compact(tool_result(c.tool, Json::parse(c.result))), c.expected);
}

// The reply for every rejected screenshot, an error with the invalid_screenshot code and, unlike
// the other error replies here, no observation field.
const std::string kInvalidScreenshot =
    R"({"content":[{"text":"{\"errorCode\":\"invalid_screenshot\",\"message\":\"截图格式无效\"}","type":"text"}],"isError":true})";

// Builds a JPEG data URL whose base64 payload is `payload` copies of 'A'; 7,999,999 of them are
// accepted and 8,000,000 rejected, so the size limit lies between the two.
std::string jpeg(std::size_t payload) { return "data:image/jpeg;base64," + std::string(payload, 'A'); }

// A finished state gives its output as JSON text, or null when missing; a failed state with a
// string errorCode keeps code and message with a null observation. Anything else, such as a state
// spelled "Finished", a numeric errorCode or an array result, becomes unknown_result, carrying the
// output as observation and a given message if any. A screenshot splits into an image block for
// PNG or JPEG and a text block of five known fields, absent ones null and extra ones dropped; a
// dialog output without dataUrl passes through as text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolResult,
    ::testing::Values(
        Case{"list_accounts", R"({"state":"finished","output":{"b":1,"a":"中"}})",
             R"({"content":[{"text":"{\"a\":\"中\",\"b\":1}","type":"text"}]})"},
        Case{"list_accounts", R"({"state":"finished"})", R"({"content":[{"text":"null","type":"text"}]})"},
        Case{"list_accounts", R"({"state":"finished","output":"ok"})",
             R"({"content":[{"text":"\"ok\"","type":"text"}]})"},
        Case{
            "list_accounts",
            R"({"state":"failed","errorCode":"desktop_busy","message":"另一个操作正在执行，请稍后重试"})",
            R"({"content":[{"text":"{\"errorCode\":\"desktop_busy\",\"message\":\"另一个操作正在执行，请稍后重试\",\"observation\":null}","type":"text"}],"isError":true})"},
        Case{
            "list_accounts", R"({"state":"Finished","output":1})",
            R"({"content":[{"text":"{\"errorCode\":\"unknown_result\",\"message\":\"操作失败\",\"observation\":1}","type":"text"}],"isError":true})"},
        Case{
            "list_accounts", R"({"state":"failed","errorCode":7})",
            R"({"content":[{"text":"{\"errorCode\":\"unknown_result\",\"message\":\"操作失败\",\"observation\":null}","type":"text"}],"isError":true})"},
        Case{
            "list_accounts", R"([1,2])",
            R"({"content":[{"text":"{\"errorCode\":\"unknown_result\",\"message\":\"操作失败\",\"observation\":null}","type":"text"}],"isError":true})"},
        Case{
            "browser_screenshot", R"({"state":"finished","output":{"dataUrl":")" + jpeg(7'999'999) + R"("}})",
            R"({"content":[{"data":")" + std::string(7'999'999, 'A') +
                R"(","mimeType":"image/jpeg","type":"image"},{"text":"{\"coordinateSpace\":\"viewport CSS pixels; scale image coordinates using viewport width/height\",\"snapshotId\":null,\"tabId\":null,\"url\":null,\"viewport\":null}","type":"text"}]})"},
        Case{"browser_screenshot", R"({"state":"finished","output":{"dataUrl":")" + jpeg(8'000'000) + R"("}})",
             kInvalidScreenshot},
        Case{"browser_screenshot", R"({"state":"finished","output":{"dataUrl":"data:image/jpeg;base64,"}})",
             kInvalidScreenshot},
        Case{
            "browser_screenshot",
            R"({"state":"finished","output":{"dataUrl":"data:image/png;base64,iVBO=","tabId":3,"url":"https://e.x/","viewport":{"width":10},"snapshotId":"s1","extra":1}})",
            R"({"content":[{"data":"iVBO=","mimeType":"image/png","type":"image"},{"text":"{\"coordinateSpace\":\"viewport CSS pixels; scale image coordinates using viewport width/height\",\"snapshotId\":\"s1\",\"tabId\":3,\"url\":\"https://e.x/\",\"viewport\":{\"width\":10}}","type":"text"}]})"},
        Case{"browser_screenshot", R"({"state":"finished","output":{"dataUrl":"data:image/gif;base64,R0lG"}})",
             kInvalidScreenshot},
        Case{"browser_screenshot", R"({"state":"finished","output":{"dataUrl":"data:image/png;base64,iV\nBO"}})",
             kInvalidScreenshot},
        Case{"browser_screenshot", R"({"state":"finished","output":{"dialog":{"type":"alert"}}})",
             R"({"content":[{"text":"{\"dialog\":{\"type\":\"alert\"}}","type":"text"}]})"},
        Case{"browser_screenshot", R"({"state":"finished","output":{}})", kInvalidScreenshot},
        Case{
            "browser_screenshot", R"({"state":"failed","message":"m","output":{"dataUrl":"data:image/png;base64,AA"}})",
            R"({"content":[{"text":"{\"errorCode\":\"unknown_result\",\"message\":\"m\",\"observation\":{\"dataUrl\":\"data:image/png;base64,AA\"}}","type":"text"}],"isError":true})"}));

// A JSON-RPC error built with a null id still writes the id key, as null, beside the version
// string and the code and message.
TEST(JsonRpcError, Shape) {
  EXPECT_EQ(common::json::write_compact(error(nullptr, -32700, "Parse error")),
            R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})");
}

}  // namespace
}  // namespace desktop_mcp::protocol
