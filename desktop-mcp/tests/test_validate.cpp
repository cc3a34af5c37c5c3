// Argument validation: each message reached, and the accepted neighbours.
#include <gtest/gtest.h>

#include "desktop-mcp/protocol/validate.hpp"

namespace desktop_mcp::protocol {
namespace {

// Replaces every $U in a case's arguments, giving each identifier field a well-formed UUID; the
// braced and urn:uuid: forms in the cases are built around it.
constexpr const char* kUuid = "6f1c2a5e-93b4-4f0a-8d3e-0c7b9a1e2f34";
// Accepted cases expect no message: validate then returns an empty optional, which value_or turns
// into this same text.
constexpr const char* kAccepted = "";

// One row: a tool name, its arguments before $U substitution, and the first problem validate is
// expected to report.
struct Case {
  const char* tool;
  const char* arguments;  // JSON text
  const char* message;    // "" = accepted
};

// Prints the arguments before substitution, so a failing case shows $U in the log rather than the
// long UUID.
void PrintTo(const Case& c, std::ostream* os) { *os << c.tool << " " << c.arguments; }

class Validation : public ::testing::TestWithParam<Case> {};

// Swaps each $U for kUuid, searching again from the start after each swap; that loop ends because
// kUuid contains no $U. For example "{$U}" becomes the braced form of the UUID, which stop_account
// accepts.
std::string with_uuid(std::string text) {
  for (auto at = text.find("$U"); at != std::string::npos; at = text.find("$U")) text.replace(at, 2, kUuid);
  return text;
}

// Only the first problem counts: a case with several faults expects the message of whichever check
// validate reaches first, as when an array argument reports the object rule rather than the
// missing accountId.
TEST_P(Validation, GivesTheFirstProblem) {
  const auto& c = GetParam();
  auto message = validate(c.tool, Json::parse(with_uuid(c.arguments)));
  // value_or maps an accepted result to the empty text, so one comparison covers both outcomes.
  EXPECT_EQ(std::string(message.value_or("")), c.message);
}

// Tool names match exactly, so List_accounts is unknown. An empty accountId counts as missing, a
// non-string one as a type fault, a malformed one gets its own message. Integers must be written
// as whole numbers, so offset 2.0 and 1e3 fail, and scriptVersion runs from 1 to 2147483647.
// Browser tools take exactly one of accountId and sessionId. Each page action allows only its own
// fields, so click with a value or scroll with a ref fails. URLs must be HTTP(S) without user
// info, in either letter case.
INSTANTIATE_TEST_SUITE_P(
    Messages, Validation,
    ::testing::Values(
        Case{"List_accounts", "{}", "Unknown tool"}, Case{"", "{}", "Unknown tool"},
        // plain text rule
        Case{"list_accounts", "{}", kAccepted}, Case{"list_accounts", R"({"search":5})", "Invalid tool arguments"},
        Case{"list_accounts", R"({"limit":"5"})", "Invalid tool arguments"},
        Case{"stop_account", "[]", "Arguments must be an object"},
        Case{"stop_account", "{}", "Missing required argument"},
        Case{"stop_account", R"({"accountId":""})", "Missing required argument"},
        Case{"stop_account", R"({"accountId":5})", "Invalid tool arguments"},
        Case{"stop_account", R"({"accountId":"abc"})", "Invalid accountId"},
        Case{"stop_account", R"({"accountId":"{$U}"})", kAccepted},
        Case{"stop_account", R"({"accountId":"$U","force":"yes"})", "Invalid tool arguments"},
        // schema only
        Case{"start_account", R"({"accountId":"urn:uuid:$U","headless":true})", kAccepted},
        Case{"start_account", R"({"accountId":"$U","headless":1})", "Invalid tool arguments"},
        Case{"list_browser_sessions", R"({"x":1})", "Invalid tool arguments"},
        Case{"run_automation_script",
             R"({"scriptId":"$U","accountId":"$U","scriptVersion":2147483647,"requestId":"$U","inputs":{"a":[1]}})",
             kAccepted},
        Case{"run_automation_script", R"({"scriptId":"$U","accountId":"$U","scriptVersion":0,"requestId":"$U"})",
             "Invalid tool arguments"},
        Case{"run_automation_script",
             R"({"scriptId":"$U","accountId":"$U","scriptVersion":2147483648,"requestId":"$U"})",
             "Invalid tool arguments"},
        Case{"search_contents", R"({"offset":0})", kAccepted},
        Case{"search_contents", R"({"offset":2.0})", "Invalid tool arguments"},
        Case{"search_contents", R"({"offset":-1})", "Invalid tool arguments"},
        Case{"search_contents", R"({"offset":1e3})", "Invalid tool arguments"},
        Case{"create_content", R"({"fields":{}})", "Invalid tool arguments"},
        Case{"create_content", R"({"fields":{"name":""}})", kAccepted},
        Case{"create_content", R"({"fields":{"summary":"x"}})", "Invalid tool arguments"},
        Case{"create_content", R"({"fields":{"mediaIds":["not-a-uuid"]}})", "Invalid tool arguments"},
        Case{"create_content", R"({"fields":{"coverId":"0123456789012345678901234567890123456"}})",
             "Invalid tool arguments"},
        Case{"update_content", R"({"contentId":"$U","expectedRevision":1,"fields":{"tags":[]}})", kAccepted},
        Case{"update_content", R"({"contentId":"$U","expectedRevision":null,"fields":{"tags":[]}})",
             "Invalid tool arguments"},
        Case{
            "update_automation_script",
            R"({"scriptId":"$U","graph":{"schemaVersion":1,"entry":"a","nodes":[{"id":"a","type":"t","version":1,"config":{"any":{"thing":1}},"next":{"ok":"b"}}]}})",
            kAccepted},
        Case{
            "update_automation_script",
            R"({"scriptId":"$U","graph":{"schemaVersion":1,"entry":"a","nodes":[{"id":"a","type":"t","version":1,"config":{},"next":{"ok":""}}]}})",
            "Invalid tool arguments"},
        Case{
            "update_automation_script",
            R"({"scriptId":"$U","platform":"x","graph":{"schemaVersion":1,"entry":"a","nodes":[{"id":"a","type":"t","version":1,"config":{},"next":{}}]}})",
            "Invalid tool arguments"},
        Case{
            "update_automation_script",
            R"({"scriptId":"$U","graph":{"schemaVersion":2,"entry":"a","nodes":[{"id":"a","type":"t","version":1,"config":{},"next":{}}]}})",
            "Invalid tool arguments"},
        Case{"upload_media", R"({"filePath":""})", "Invalid tool arguments"},
        // schema and browser target
        Case{"get_element_locator", R"({"snapshotId":"s","ref":"r","sessionId":"$U"})", kAccepted},
        Case{"get_element_locator", R"({"snapshotId":"s","ref":"r","sessionId":"$U","accountId":"$U"})",
             "Invalid tool arguments"},
        // browser tools
        Case{"browser_snapshot", R"({"accountId":"$U"})", kAccepted},
        Case{"browser_snapshot", R"({"accountId":"$U","sessionId":"$U"})", "Invalid browser arguments"},
        Case{"browser_snapshot", "{}", "Invalid browser arguments"},
        Case{"browser_snapshot", R"({"accountId":"acc-1"})", "Invalid browser arguments"},
        Case{"browser_tabs", R"({"action":"close","sessionId":"$U"})", "Missing tabId"},
        Case{"browser_tabs", R"({"action":"list","sessionId":"$U"})", kAccepted},
        Case{"browser_dialog", R"({"action":"accept","sessionId":"$U"})", "Missing dialogId"},
        Case{"browser_downloads", R"({"action":"get","accountId":"$U"})", "Missing downloadId"},
        // browser_action
        Case{"browser_action", R"({"action":"click","snapshotId":"s","ref":"r"})", "Invalid browser arguments"},
        Case{"browser_action", R"({"action":"explode","sessionId":"$U"})", "Invalid browser arguments"},
        Case{"browser_action", R"({"sessionId":"$U"})", "Invalid browser arguments"},
        Case{"browser_action", R"({"action":"click","sessionId":"$U","snapshotId":"s","ref":"r","value":"v"})",
             "Invalid action arguments"},
        Case{"browser_action", R"({"action":"fill","sessionId":"$U","snapshotId":"s","ref":"r","value":""})",
             kAccepted},
        Case{"browser_action", R"({"action":"fill","sessionId":"$U","snapshotId":"s","ref":"","value":"v"})",
             "Invalid action arguments"},
        Case{"browser_action", R"({"action":"upload","sessionId":"$U","snapshotId":"s","ref":"r","mediaId":"a.png"})",
             "Invalid mediaId"},
        Case{"browser_action",
             R"({"action":"upload","sessionId":"$U","snapshotId":"s","ref":"r","mediaId":"$U","mediaIds":["$U"]})",
             "Invalid action arguments"},
        Case{"browser_action", R"({"action":"scroll","sessionId":"$U","direction":"down"})", kAccepted},
        Case{"browser_action", R"({"action":"scroll","sessionId":"$U","direction":"down","ref":"r"})",
             "Invalid action arguments"},
        Case{"browser_action", R"({"action":"scroll","sessionId":"$U","snapshotId":"s","ref":"r","distance":5})",
             "Invalid action arguments"},
        Case{"browser_action", R"({"action":"wait_for","sessionId":"$U","condition":"text_visible","value":""})",
             "Wait value must not be empty"},
        Case{"browser_action",
             R"({"action":"wait_for","sessionId":"$U","condition":"value_equals","snapshotId":"s","ref":"r"})",
             "Missing wait value"},
        Case{
            "browser_action",
            R"({"action":"wait_for","sessionId":"$U","condition":"value_equals","snapshotId":"s","ref":"r","value":""})",
            kAccepted},
        Case{"browser_action",
             R"({"action":"wait_for","sessionId":"$U","condition":"checked","snapshotId":"s","ref":"r"})",
             "Missing wait value"},
        Case{"browser_action", R"({"action":"wait_for","sessionId":"$U","condition":"new_tab","snapshotId":"s"})",
             kAccepted},
        Case{"browser_action",
             R"({"action":"wait_for","sessionId":"$U","condition":"new_tab","snapshotId":"s","ref":"r"})",
             "Invalid action arguments"},
        Case{"browser_action", R"({"action":"press_key","sessionId":"$U","snapshotId":"s","ref":"r","key":"F5"})",
             "Unsupported key"},
        Case{"browser_action", R"({"action":"navigate","sessionId":"$U","url":"ftp://example.com/"})",
             "Only HTTP(S) URLs without credentials are supported"},
        Case{"browser_action", R"({"action":"navigate","sessionId":"$U","url":"https://user@example.com/"})",
             "Only HTTP(S) URLs without credentials are supported"},
        Case{"browser_action", R"({"action":"open_new_tab","sessionId":"$U","url":"example"})", "Invalid URL"},
        Case{"browser_action", R"({"action":"navigate","sessionId":"$U","url":"HTTPS://example.com:8443/a/b?c=d#e"})",
             kAccepted},
        Case{"browser_action",
             R"({"action":"click_at","accountId":"$U","snapshotId":"s","x":0,"y":100000,"tabId":1,"frameId":0})",
             kAccepted},
        // disposable session
        Case{"start_browser_session", R"({"idleTimeoutSec":29})", "Invalid browser session arguments"},
        Case{"start_browser_session", R"({"networkProfileId":"$U","proxy":{"type":"http","host":"h","port":1}})",
             "Specify either networkProfileId or proxy, not both"},
        Case{"start_browser_session", R"({"proxy":{"type":"http","host":"proxy.local ","port":8080}})",
             "Invalid proxy host"},
        Case{"start_browser_session", R"({"proxy":{"type":"http","host":"a\u3000b","port":8080}})",
             "Invalid proxy host"},
        Case{"start_browser_session", R"({"proxy":{"type":"socks5","host":"h","port":1080,"username":"u"}})",
             "Proxy username and password must be provided together"},
        Case{"start_browser_session",
             R"({"proxy":{"type":"socks5","host":"h","port":1080,"username":"u","password":"p"}})", kAccepted},
        Case{"start_browser_session", R"({"startupUrl":"about:blank"})",
             "Only HTTP(S) URLs without credentials are supported"},
        Case{"start_browser_session", R"({"startupUrl":"https://example.com/"})", kAccepted}));

// With no bounds of its own, a string schema allows 5000 characters counted as code points, not
// bytes, so 5000 three-byte characters (15000 bytes) still pass.
TEST(SchemaCheck, DefaultBoundsCountCharactersAndElements) {
  Json schema = Json::parse(R"({"type":"string"})");
  // 5000 single-byte characters pass and one more fails.
  EXPECT_TRUE(valid_content_value(std::string(5000, 'a'), schema));
  EXPECT_FALSE(valid_content_value(std::string(5001, 'a'), schema));
  std::string wide;
  for (int i = 0; i < 5000; ++i) wide += "中";  // 15000 bytes, 5000 characters
  EXPECT_TRUE(valid_content_value(wide, schema));

  // An integer array with no bounds of its own allows 40 elements: 40 ones pass and 41 fail.
  Json list = Json::parse(R"({"type":"array","items":{"type":"integer"}})");
  EXPECT_TRUE(valid_content_value(Json(std::vector<int>(40, 1)), list));
  EXPECT_FALSE(valid_content_value(Json(std::vector<int>(41, 1)), list));
  // An array schema without items accepts only the empty array: [1] fails but [] passes.
  EXPECT_FALSE(valid_content_value(Json::parse("[1]"), Json::parse(R"({"type":"array"})")));
  EXPECT_TRUE(valid_content_value(Json::array(), Json::parse(R"({"type":"array"})")));
}

// The search argument of list_accounts is measured in bytes instead: 1700 three-byte characters
// make 5100 bytes and are rejected, though 1700 characters is well under the 5000-character
// default of valid_content_value.
TEST(SchemaCheck, PlainTextCountsBytes) {
  std::string search;
  for (int i = 0; i < 1700; ++i) search += "中";  // 5100 bytes
  EXPECT_EQ(std::string(validate("list_accounts", Json{{"search", search}}).value_or("")), "Invalid tool arguments");
}

// Key names are case-sensitive: single printable ASCII characters, named keys such as Enter, and
// modifier chains joined by + pass, with Plus naming the plus key itself.
TEST(KeyNames, Table) {
  for (const char* key : {"Enter", "a", "Z", "7", "/", "`", "Control+Shift+ArrowLeft", "Meta+Plus", "Alt+Tab"}) {
    EXPECT_TRUE(valid_key(key)) << key;
  }
  // Each of these fails for a different rule: a repeated modifier, a lowercase modifier, a
  // trailing or lone +, an unknown modifier, a function key, the short name Esc, a non-ASCII
  // character and the empty name.
  for (const char* key : {"Shift+Shift+a", "ctrl+a", "Control+", "F5", "Esc", "é", "", "+", "Control+Hyper"}) {
    EXPECT_FALSE(valid_key(key)) << key;
  }
}

}  // namespace
}  // namespace desktop_mcp::protocol
