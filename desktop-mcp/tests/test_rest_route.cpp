// The REST vocabulary: route resolution, query typing and body reading.
#include <gtest/gtest.h>

#include "desktop-mcp/api/arguments.hpp"
#include "desktop-mcp/api/route.hpp"
#include "desktop-mcp/protocol/catalogue.hpp"

namespace desktop_mcp::api {
namespace {

using Json = nlohmann::json;

// A null `tool` means the path must not resolve. `route_method` is the method the found route
// reports, which is not always the request method.
struct RouteCase {
  const char* path;
  const char* method;
  const char* tool;  // null: no route
  const char* route_method = nullptr;
  const char* fixed = nullptr;  // JSON text
};

// Paths carry no leading slash and are case-sensitive. The request method only picks between
// routes that share a path: "sessions" gives start_browser_session for POST and
// list_browser_sessions otherwise. On a path with one route, any method gets that route, reported
// with the route's own method, so "DELETE accounts" gives list_accounts with GET.
TEST(RestRoute, ResolvesPathsAndMethods) {
  // Id segments become fixed arguments, even when empty ("contents/" gives contentId ""). Tab ids
  // allow an optional "+" and nothing but digits, so "+3" gives 3, while "-3", " 3", "3.0" and ""
  // fail. Download ids fit in 64 bits: 18446744073709551615 resolves and one more fails. Action
  // segments accept hyphens or underscores but must be lowercase.
  const RouteCase cases[] = {
      {"accounts", "GET", "list_accounts", "GET", "{}"},
      {"accounts", "DELETE", "list_accounts", "GET", "{}"},
      {"accounts/", "GET", nullptr},
      {"/accounts", "GET", nullptr},
      {"Accounts", "GET", nullptr},
      {"media", "GET", "upload_media", "POST", "{}"},
      {"sessions", "POST", "start_browser_session", "POST", "{}"},
      {"sessions", "GET", "list_browser_sessions", "GET", "{}"},
      {"sessions", "DELETE", "list_browser_sessions", "GET", "{}"},
      {"contents", "POST", "create_content", "POST", "{}"},
      {"contents", "PUT", "search_contents", "GET", "{}"},
      {"contents/c-1", "PATCH", "update_content", "PATCH", R"({"contentId":"c-1"})"},
      {"contents/c-1", "POST", "get_content", "GET", R"({"contentId":"c-1"})"},
      {"contents/", "GET", "get_content", "GET", R"({"contentId":""})"},
      {"sessions/", "DELETE", "stop_browser_session", "DELETE", R"({"sessionId":""})"},
      {"sessions/s-1/stop", "POST", "stop_browser_session", "POST", R"({"sessionId":"s-1"})"},
      {"accounts/a-1/start", "POST", "start_account", "POST", R"({"accountId":"a-1"})"},
      {"accounts/a-1/stop", "GET", "stop_account", "POST", R"({"accountId":"a-1"})"},
      {"accounts/a-1/pause", "POST", nullptr},
      {"automation/schema", "GET", "get_automation_schema", "GET", "{}"},
      {"automation/scripts", "POST", "create_automation_script", "POST", "{}"},
      {"automation/scripts/validate", "GET", "validate_automation_script", "POST", "{}"},
      {"automation/scripts/validate", "PATCH", "validate_automation_script", "POST", "{}"},
      {"automation/scripts/x-1", "PATCH", "update_automation_script", "PATCH", R"({"scriptId":"x-1"})"},
      {"automation/scripts/x-1", "DELETE", "get_automation_script", "GET", R"({"scriptId":"x-1"})"},
      {"automation/scripts/x-1/runs", "POST", "run_automation_script", "POST", R"({"scriptId":"x-1"})"},
      {"automation/runs", "GET", "list_automation_runs", "GET", "{}"},
      {"automation/runs/r-1", "GET", "get_automation_run", "GET", R"({"runId":"r-1"})"},
      {"automation/runs/r-1/nodes", "GET", nullptr},
      {"contents/c-1/copy", "POST", "copy_content", "POST", R"({"contentId":"c-1"})"},
      {"contents/c-1/archive", "POST", "archive_content", "POST", R"({"contentId":"c-1"})"},
      {"contents/c-1/restore", "POST", "restore_content", "POST", R"({"contentId":"c-1"})"},
      {"docs/", "GET", nullptr},
      {"", "GET", nullptr},
      // Browser routes.
      {"accounts/a-1/browser", "GET", nullptr},
      {"sessions/s-1/browser", "GET", nullptr},
      {"accounts/a-1/browser/snapshot", "GET", "browser_snapshot", "GET", R"({"accountId":"a-1"})"},
      {"sessions/s-1/browser/screenshot", "GET", "browser_screenshot", "GET", R"({"sessionId":"s-1"})"},
      {"sessions/s-1/browser/locator", "POST", "get_element_locator", "GET", R"({"sessionId":"s-1"})"},
      {"accounts/a-1/browser/tabs", "POST", "browser_tabs", "GET", R"({"accountId":"a-1","action":"list"})"},
      {"accounts/a-1/browser/tabs/3/close", "POST", "browser_tabs", "POST",
       R"({"accountId":"a-1","action":"close","tabId":3})"},
      {"accounts/a-1/browser/tabs/+3/close", "POST", "browser_tabs", "POST",
       R"({"accountId":"a-1","action":"close","tabId":3})"},
      {"accounts/a-1/browser/tabs/0/reload", "POST", "browser_tabs", "POST",
       R"({"accountId":"a-1","action":"reload","tabId":0})"},
      {"accounts/a-1/browser/tabs/-3/close", "POST", nullptr},
      {"accounts/a-1/browser/tabs/x/close", "POST", nullptr},
      {"accounts/a-1/browser/tabs/+/close", "POST", nullptr},
      {"accounts/a-1/browser/tabs/ 3/close", "POST", nullptr},
      {"accounts/a-1/browser/tabs/3.0/close", "POST", nullptr},
      {"accounts/a-1/browser/tabs//close", "POST", nullptr},
      {"accounts/a-1/browser/tabs/3/open", "POST", nullptr},
      {"accounts/a-1/browser/tabs/3", "POST", nullptr},
      {"sessions/s-1/browser/double-click", "POST", "browser_action", "POST",
       R"({"action":"double_click","sessionId":"s-1"})"},
      {"sessions/s-1/browser/double_click", "GET", "browser_action", "POST",
       R"({"action":"double_click","sessionId":"s-1"})"},
      {"sessions/s-1/browser/open-new-tab", "POST", "browser_action", "POST",
       R"({"action":"open_new_tab","sessionId":"s-1"})"},
      {"sessions/s-1/browser/wait-for", "POST", "browser_action", "POST", R"({"action":"wait_for","sessionId":"s-1"})"},
      {"sessions/s-1/browser/Click", "POST", nullptr},
      {"sessions/s-1/browser/tabs-list", "POST", nullptr},
      {"sessions/s-1/browser/list", "POST", nullptr},
      {"accounts/a-1/browser/dialog", "GET", "browser_dialog", "GET", R"({"accountId":"a-1","action":"inspect"})"},
      {"accounts/a-1/browser/dialog/accept", "POST", "browser_dialog", "POST",
       R"({"accountId":"a-1","action":"accept"})"},
      {"accounts/a-1/browser/dialog/dismiss", "POST", "browser_dialog", "POST",
       R"({"accountId":"a-1","action":"dismiss"})"},
      {"accounts/a-1/browser/dialog/inspect", "GET", nullptr},
      {"accounts/a-1/browser/downloads", "GET", "browser_downloads", "GET", R"({"accountId":"a-1","action":"list"})"},
      {"accounts/a-1/browser/downloads/18446744073709551615", "GET", "browser_downloads", "GET",
       R"({"accountId":"a-1","action":"get","downloadId":18446744073709551615})"},
      {"accounts/a-1/browser/downloads/18446744073709551616", "GET", nullptr},
      {"accounts/a-1/browser/downloads/99999999999999999999", "GET", nullptr},
      {"accounts/a-1/browser/downloads/7/wait", "POST", "browser_downloads", "POST",
       R"({"accountId":"a-1","action":"wait","downloadId":7})"},
      {"accounts/a-1/browser/downloads/7/cancel", "POST", nullptr},
      {"accounts/a-1/browser/click/extra/more/segments", "POST", nullptr},
      {"contents/c-1/browser/click", "POST", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    auto found = route(c.path, c.method);
    if (!c.tool) {
      // gtest streams the message only when the expectation fails, so found->tool is read only
      // when a route was wrongly found.
      EXPECT_FALSE(found.has_value()) << found->tool;
      continue;
    }
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->tool, c.tool);
    EXPECT_EQ(found->method, c.route_method);
    // The comparison is between parsed JSON values, so numbers must be JSON numbers: tabId 3 and
    // not "3".
    EXPECT_EQ(found->fixed_arguments, Json::parse(c.fixed));
  }
}

// Every one of these paths must resolve under each of the three methods, and whatever tool it
// yields must exist in the catalogue.
TEST(RestRoute, EveryRouteToolIsInTheCatalogue) {
  const char* paths[] = {"accounts",
                         "media",
                         "sessions",
                         "contents",
                         "contents/x",
                         "automation/scripts/x",
                         "accounts/x/browser/click",
                         "accounts/x/browser/tabs/1/close"};
  for (const char* path : paths) {
    for (const char* method : {"GET", "POST", "PATCH"}) {
      auto found = route(path, method);
      ASSERT_TRUE(found.has_value()) << path;
      EXPECT_TRUE(protocol::find_tool(found->tool).has_value()) << found->tool;
    }
  }
}

// `refusal` is the exact message expected when `payload` is null.
struct QueryCase {
  const char* tool;
  const char* query;
  const char* payload;  // JSON text, or null for a refusal
  const char* refusal = "";
};

// For schema properties that are not strings, decoded text that reads as JSON (2, 2.5, true, null,
// or a quoted "1") becomes that value; other text such as "abc" stays a string. String properties
// and unknown names stay strings, as search=123 and unknown=5 show.
TEST(RestQuery, TypesValuesByTheToolSchema) {
  // "+" decodes to a space and "%2B" to a plus. A name without "=" gets "". Empty pairs from "&&"
  // are skipped. A bad escape like "%zz" is kept literally. Only the first "=" splits name from
  // value. A repeated name, or an escape that decodes to invalid UTF-8, is refused.
  const QueryCase cases[] = {
      {"browser_snapshot", "tabId=2", R"({"tabId":2})"},
      {"browser_snapshot", "tabId=abc", R"({"tabId":"abc"})"},
      {"browser_snapshot", "tabId=2.5", R"({"tabId":2.5})"},
      {"browser_snapshot", "tabId=true", R"({"tabId":true})"},
      {"browser_snapshot", "tabId=%221%22", R"({"tabId":"1"})"},
      {"browser_snapshot", "tabId=%EF%BB%BF1",
       "{\"tabId\":\"\xEF\xBB\xBF"
       "1\"}"},
      {"browser_snapshot", "tabId=", R"({"tabId":""})"},
      {"browser_snapshot", "unknown=5", R"({"unknown":"5"})"},
      {"search_contents", "archived=true&search=123", R"({"archived":true,"search":"123"})"},
      {"search_contents", "offset=18446744073709551615", R"({"offset":18446744073709551615})"},
      {"list_accounts", "search=a+b%2Bc%20d&cursor", R"({"cursor":"","search":"a b+c d"})"},
      {"list_accounts", "search=%E4%B8%AD%E6%96%87", R"({"search":"中文"})"},
      {"list_accounts", "&&search=x&", R"({"search":"x"})"},
      {"list_accounts", "search=%zz", R"({"search":"%zz"})"},
      {"list_accounts", "search=a=b", R"({"search":"a=b"})"},
      {"list_accounts", "", "{}"},
      {"list_accounts", "search=a&search=b", nullptr, "Duplicate query parameter"},
      {"list_accounts", "search=%FF", nullptr, "Invalid query"},
      {"list_automation_runs", "limit=null", R"({"limit":null})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + "?" + c.query);
    // find_tool is dereferenced without a check, so every tool named in the cases must exist in
    // the catalogue.
    auto schema = (*protocol::find_tool(c.tool))["inputSchema"];
    auto payload = query_arguments(schema, c.query);
    if (!c.payload) {
      ASSERT_FALSE(payload.has_value());
      // Every query refusal carries status 400.
      EXPECT_EQ(payload.error().status, 400u);
      EXPECT_EQ(payload.error().message, c.refusal);
      continue;
    }
    ASSERT_TRUE(payload.has_value()) << payload.error().message;
    EXPECT_EQ(*payload, Json::parse(c.payload));
  }
}

// A null `payload` means the body is refused, and `status` is the expected error status.
struct BodyCase {
  const char* content_type;  // null: no header
  const char* body;
  const char* payload;  // null: refused with `status`
  unsigned status = 0;
};

// An empty body is always read as {}, whatever the header. A non-empty body needs the media type
// application/json, matched case-insensitively, with spaces or tabs around it and anything after
// ";" ignored; any other type, or none, gives 415. The body must be exactly one JSON object with
// optional whitespace around it: arrays, null, truncated text, two values or a leading byte order
// mark give 400.
TEST(RestBody, ReadsOnlyJsonObjects) {
  const BodyCase cases[] = {
      {nullptr, "", "{}"},
      {"text/plain", "", "{}"},
      {"application/json", "{}", "{}"},
      {"Application/JSON; charset=utf-8", R"({"a":1})", R"({"a":1})"},
      {" \tapplication/json\t ;x", " {\"a\":1}\n", R"({"a":1})"},
      {nullptr, "{}", nullptr, 415},
      {"text/plain", "{}", nullptr, 415},
      {"text/json", "{}", nullptr, 415},
      {"application/json-patch+json", "{}", nullptr, 415},
      {"application/json\x01", "{}", nullptr, 415},
      {"application/json", "[]", nullptr, 400},
      {"application/json", "null", nullptr, 400},
      {"application/json", "{", nullptr, 400},
      {"application/json", "{} {}", nullptr, 400},
      {"application/json", "\xEF\xBB\xBF{}", nullptr, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.content_type ? c.content_type : "(none)") + " " + c.body);
    HttpRequest request;
    request.method = "POST";
    // The header name is given in lowercase.
    if (c.content_type) request.headers.emplace_back("content-type", c.content_type);
    request.body = c.body;
    // body_arguments works from the whole request, reading both the Content-Type header and the
    // body.
    auto payload = body_arguments(request);
    if (!c.payload) {
      ASSERT_FALSE(payload.has_value());
      EXPECT_EQ(payload.error().status, c.status);
      continue;
    }
    ASSERT_TRUE(payload.has_value()) << payload.error().message;
    EXPECT_EQ(*payload, Json::parse(c.payload));
  }
}

}  // namespace
}  // namespace desktop_mcp::api
