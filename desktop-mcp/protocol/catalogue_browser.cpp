// The account, disposable-session and browser tools: the first 13 tools of
// the catalogue.
#include "desktop-mcp/protocol/catalogue_groups.hpp"
#include "desktop-mcp/protocol/schema_builders.hpp"

namespace desktop_mcp::protocol {

namespace {

using namespace schema;

Json list_accounts() {
  return tool("list_accounts",
              "List accounts you can operate in the signed-in Ostrelin organization, including stopped accounts. Use "
              "search to find the requested account and nextCursor to paginate.",
              closed_object(Json{{"cursor", string()}, {"search", string()}}), read_only_hint());
}

Json start_browser_session() {
  Json proxy = closed_object(Json{{"host", string(1, 255)},
                                  {"password", string(1, 255)},
                                  {"port", integer(1, 65535)},
                                  {"type", string_enum({"http", "https", "socks5"})},
                                  {"username", string(1, 255)}},
                             {"type", "host", "port"});
  Json properties{{"environmentOs", string_enum({"macos", "windows"})},
                  {"headless", boolean()},
                  {"idleTimeoutSec", integer(30, 3600)},
                  {"locale", string(2, 32)},
                  {"matchProxyLocale", boolean()},
                  {"networkProfileId", uuid()},
                  {"proxy", std::move(proxy)},
                  {"startupUrl", string(1, 2048)},
                  {"timezone", string(1, 64)}};
  return tool("start_browser_session",
              "Start a disposable fingerprint browser session without creating a managed account. Generates a fresh "
              "random fingerprint on every launch and deletes temporary browser data on stop or idle timeout. Supports "
              "optional headless mode, direct connection, a team networkProfileId, or an inline proxy.",
              closed_object(std::move(properties)), hints(false, false, false));
}

Json list_browser_sessions() {
  return tool("list_browser_sessions", "List running disposable fingerprint browser sessions on this desktop.",
              closed_object(Json::object()), hints(true, false, true));
}

Json stop_browser_session() {
  return tool("stop_browser_session",
              "Stop a running disposable fingerprint browser session and delete its temporary browser data.",
              closed_object(Json{{"sessionId", uuid()}}, {"sessionId"}), hints(false, true, false));
}

// The members of "browser_action" beyond the browser target.
Json browser_action_properties() {
  return Json{
      {"action", string_enum({"click", "fill", "scroll", "upload", "navigate", "open_new_tab", "press_key",
                              "select_option", "wait_for", "type_text", "focus", "set_checked", "hover", "double_click",
                              "right_click", "drag", "click_at", "wheel"})},
      {"checked", boolean()},
      {"condition", string_enum({"text_visible", "text_hidden", "url_contains", "element_visible", "element_hidden",
                                 "element_enabled", "value_equals", "checked", "new_tab", "navigation"})},
      {"direction", string_enum({"up", "down", "left", "right"})},
      {"distance", integer(1, 10000)},
      {"frameId", integer(0)},
      {"key", string(1, 80)},
      {"mediaId", described(string(),
                            "Required only for upload. Existing authorized content-library media UUID; "
                            "never a local path.")},
      {"mediaIds", array(uuid(), 1, 40)},
      {"ref", string()},
      {"slowly", boolean()},
      {"snapshotId", string()},
      {"targetRef", string(1)},
      {"timeoutMs", integer(1, 25000)},
      {"url", string(none, 2048)},
      {"value", described(string(none, 5000),
                          "Required for fill, select_option and wait_for. Empty string clears "
                          "the input.")},
      {"values", array(string(), 1, 100)},
      {"x", integer(0, 100000)},
      {"y", integer(0, 100000)},
  };
}

struct ChangingTool {
  std::string_view name;
  std::string_view description;
};

constexpr ChangingTool kChangingTools[] = {
    {"start_account",
     "Start an account browser using its lease and restored profile. Optional headless launches in --headless=new "
     "mode. Returns busy if another user or device holds it."},
    {"stop_account", "Stop a local account browser, commit its profile, and release its lease."},
    {"browser_snapshot",
     "Observe the page for an accountId or disposable sessionId (provide exactly one). Returns content in DOM reading "
     "order, including rendered text, headings, lists, tables and inline refs; elements provides each ref's name, "
     "role, context and control state. Text is not truncated. Includes accessible frames and open shadow roots, "
     "scroll containers, bounds, focus and form options. Shared context text is in contexts, referenced by "
     "contextId. Starts an available account if needed. Refs expire after actions or navigation."},
    {"browser_screenshot",
     "Capture the page for an accountId or disposable sessionId (provide exactly one). Starts an available account "
     "if needed."},
    {"browser_action",
     "Operate a tab (optional tabId) for an accountId or disposable sessionId (provide exactly one). Use "
     "snapshotId/ref from the latest snapshot for element actions; optional frameId must match the ref. "
     "click/double_click/right_click/hover/drag use trusted mouse input with visibility/stability/hit testing; drag "
     "also requires targetRef. fill replaces text; type_text appends value (slowly sends per-character key events); "
     "press_key requires key; focus focuses; set_checked requires checked. select_option accepts value or values. "
     "upload accepts mediaId or mediaIds and a file-input ref (including hidden inputs) or a chooser-button ref. "
     "scroll with ref only reveals the element; direction plus optional distance scrolls the page, or the "
     "referenced container when ref/snapshotId are included. click_at requires snapshotId/x/y; wheel adds "
     "direction/distance, in top-level viewport CSS pixels. navigate/open_new_tab require HTTP(S) url. wait_for "
     "accepts text_visible/text_hidden/url_contains with value; element_visible/element_hidden/element_enabled with "
     "snapshotId/ref; value_equals additionally value; checked additionally checked; new_tab/navigation use an "
     "earlier snapshotId as baseline. timeoutMs defaults to 10s for wait, max 25s. Mutations invalidate refs. "
     "Results report observed navigation, opened tabs and dialogs, not business success. Inspect after unknown "
     "results; do not blindly repeat submissions."},
};

// Account tools and the browser tools that share their changing hints.
Json changing_tool(const ChangingTool& entry) {
  Json properties{{"accountId", string()}};
  Json required = Json::array();
  if (!entry.name.starts_with("browser_")) {
    required.push_back("accountId");
    if (entry.name == "start_account") {
      properties["accountId"] = uuid();
      properties["headless"] = boolean();
    }
  } else {
    properties["sessionId"] = uuid();
    properties["tabId"] = integer(1);
    if (entry.name == "browser_action") {
      properties.update(browser_action_properties());
      required.push_back("action");
    }
  }
  Json schema = closed_object(std::move(properties));
  schema["required"] = std::move(required);
  return tool(entry.name, entry.description, std::move(schema), hints(false, true, false));
}

Json get_element_locator() {
  return tool("get_element_locator",
              "Get a persistent CSS selector from a current snapshot ref for an accountId or disposable sessionId "
              "(provide exactly one). Uses captured element information and validates a unique current match. Does "
              "not execute an action or consume the snapshot. Returns {target:{selector,path}} for config.target; "
              "top-level elements also return selector for legacy config.selector. Paths support iframe and open "
              "shadow roots. Never invent selectors.",
              closed_object(Json{{"accountId", uuid()},
                                 {"ref", string(1)},
                                 {"sessionId", uuid()},
                                 {"snapshotId", string(1)},
                                 {"tabId", integer(1)}},
                            {"snapshotId", "ref"}),
              read_only_hint());
}

// Tab, dialog and download tools: no hints, "action" required.
Json target_tool(std::string_view name, std::string_view description, Json properties) {
  properties["accountId"] = uuid();
  properties["sessionId"] = uuid();
  return tool(name, description, closed_object(std::move(properties), {"action"}), nullptr);
}

}  // namespace

std::vector<Json> browser_tools() {
  std::vector<Json> list;
  list.push_back(list_accounts());
  list.push_back(start_browser_session());
  list.push_back(list_browser_sessions());
  list.push_back(stop_browser_session());
  for (const auto& entry : kChangingTools) list.push_back(changing_tool(entry));
  list.push_back(get_element_locator());
  list.push_back(target_tool(
      "browser_tabs",
      "List, select, close, go back/forward or reload tabs in this account or disposable browser session (provide "
      "exactly one of accountId or sessionId). tabId is required except for list. New tabs are opened with "
      "browser_action open_new_tab.",
      Json{{"action", string_enum({"list", "select", "close", "back", "forward", "reload"})}, {"tabId", integer(1)}}));
  list.push_back(target_tool(
      "browser_dialog",
      "Inspect or accept/dismiss a JavaScript dialog for an accountId or disposable sessionId (provide exactly one). "
      "Observation/interaction attaches a Page-domain debugger monitor; call inspect before manually causing a "
      "dialog. dialogId from inspect is required for accept/dismiss; promptText is only for accepting prompts.",
      Json{{"action", string_enum({"inspect", "accept", "dismiss"})},
           {"dialogId", string(1)},
           {"promptText", string(none, 5000)},
           {"tabId", integer(1)}}));
  list.push_back(target_tool(
      "browser_downloads",
      "List downloads observed since this account or disposable browser session connected, or get/wait for one "
      "(provide exactly one of accountId or sessionId). Returns state, bytes, local filename and error. Does not "
      "initiate downloads or bypass browser download restrictions.",
      Json{{"action", string_enum({"list", "get", "wait"})},
           {"downloadId", integer(0)},
           {"timeoutMs", integer(1, 25000)}}));
  return list;
}

}  // namespace desktop_mcp::protocol
