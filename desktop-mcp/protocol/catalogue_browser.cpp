// The account, disposable-session and browser tools: the first 13 tools of
// the catalogue.
#include <array>

#include "desktop-mcp/protocol/catalogue_groups.hpp"
#include "desktop-mcp/protocol/schema_builders.hpp"

namespace desktop_mcp::protocol {

namespace {

using namespace schema;

// The first word of each list is the one its plain GET path implies.
constexpr std::array<std::string_view, 6> kTabActions = {"list", "select", "close", "back", "forward", "reload"};
// "inspect" is the only dialog action served by GET; the others go to the POST route.
constexpr std::array<std::string_view, 3> kDialogActions = {"inspect", "accept", "dismiss"};
// Each download action has its own route below.
constexpr std::array<std::string_view, 3> kDownloadActions = {"list", "get", "wait"};

// Used by stop_browser_session, start_account, stop_account, browser_snapshot and
// browser_screenshot.
Json changing_hints() { return hints(false, true, false); }

Json session_options() {
  // A proxy needs type, host and port. Username and password are optional, each 1 to 255
  // characters.
  Json proxy = closed_object(Json{{"host", string(1, 255)},
                                  {"password", string(1, 255)},
                                  {"port", integer(1, 65535)},
                                  {"type", string_enum({"http", "https", "socks5"})},
                                  {"username", string(1, 255)}},
                             {"type", "host", "port"});
  // No required list is given, so every launch option is optional, and a missing proxy means a
  // direct connection.
  return closed_object(Json{{"environmentOs", string_enum({"macos", "windows"})},
                            {"headless", boolean()},
                            {"idleTimeoutSec", integer(30, 3600)},
                            {"locale", string(2, 32)},
                            {"matchProxyLocale", boolean()},
                            {"networkProfileId", uuid()},
                            {"proxy", std::move(proxy)},
                            {"startupUrl", string(1, 2048)},
                            {"timezone", string(1, 64)}});
}

// The tab, dialog and download tools: a UUID target, "action" required, no hints.
Json operation_schema(Json properties) {
  // These two UUID members overwrite any same-named entries passed in. Only "action" is required,
  // so per-action members are handled through the entry's needs.
  properties["accountId"] = uuid();
  properties["sessionId"] = uuid();
  return closed_object(std::move(properties), {"action"});
}

}  // namespace

// accountId is any string here, but sessionId must be a UUID. Neither is required, so the "exactly
// one" rule in the descriptions is not expressed in this schema.
Json browser_target_properties() { return Json{{"accountId", string()}, {"sessionId", uuid()}, {"tabId", integer(1)}}; }

// Builds the 13 entries in this fixed order, which is their order in the catalogue.
std::vector<ToolEntry> browser_entries() {
  std::vector<ToolEntry> list;
  // cursor and search have no length limits in the schema; plain_text checks apply on top of it.
  list.push_back({.name = "list_accounts",
                  .description =
                      "List accounts you can operate in the signed-in Ostrelin organization, including "
                      "stopped accounts. Use search to find the requested account and nextCursor to paginate.",
                  .input_schema = closed_object(Json{{"cursor", string()}, {"search", string()}}),
                  .annotations = read_only_hint(),
                  .checks = Checks::plain_text,
                  .routes = {{"GET", "accounts"}}});
  // Every member comes from session_options, so all are optional; the disposable_session checks
  // apply beyond the schema.
  list.push_back({.name = "start_browser_session",
                  .description = "Start a disposable fingerprint browser session without creating a managed account. "
                                 "Generates a fresh random fingerprint on every launch and deletes temporary browser "
                                 "data on stop or idle timeout. Supports optional headless mode, direct connection, a "
                                 "team networkProfileId, or an inline proxy.",
                  .input_schema = session_options(),
                  .annotations = hints(false, false, false),
                  .checks = Checks::disposable_session,
                  .routes = {{"POST", "sessions"}}});
  // Takes no arguments: the object is closed and empty.
  list.push_back({.name = "list_browser_sessions",
                  .description = "List running disposable fingerprint browser sessions on this desktop.",
                  .input_schema = closed_object(Json::object()),
                  .annotations = hints(true, false, true),
                  .routes = {{"GET", "sessions"}}});
  // The same tool answers two routes: POST to the stop path and DELETE on the session itself.
  list.push_back({.name = "stop_browser_session",
                  .description = "Stop a running disposable fingerprint browser session and delete its temporary "
                                 "browser data.",
                  .input_schema = closed_object(Json{{"sessionId", uuid()}}, {"sessionId"}),
                  .annotations = changing_hints(),
                  .routes = {{"POST", "sessions/{sessionId}/stop"}, {"DELETE", "sessions/{sessionId}"}}});
  // accountId must be a UUID here, whereas stop_account accepts any string and relies on its
  // plain_text_account checks.
  list.push_back({.name = "start_account",
                  .description = "Start an account browser using its lease and restored profile. Optional headless "
                                 "launches in --headless=new mode. Returns busy if another user or device holds it.",
                  .input_schema = closed_object(Json{{"accountId", uuid()}, {"headless", boolean()}}, {"accountId"}),
                  .annotations = changing_hints(),
                  .routes = {{"POST", "accounts/{accountId}/start"}}});
  list.push_back({.name = "stop_account",
                  .description = "Stop a local account browser, commit its profile, and release its lease.",
                  .input_schema = closed_object(Json{{"accountId", string()}}, {"accountId"}),
                  .annotations = changing_hints(),
                  .checks = Checks::plain_text_account,
                  .routes = {{"POST", "accounts/{accountId}/stop"}}});
  // Nothing is required by the schema. The route path uses a {target} segment rather than a member
  // name.
  list.push_back(
      {.name = "browser_snapshot",
       .description =
           "Observe the page for an accountId or disposable sessionId (provide exactly one). Returns content in DOM "
           "reading order, including rendered text, headings, lists, tables and inline refs; elements provides each "
           "ref's name, role, context and control state. Text is not truncated. Includes accessible frames and open "
           "shadow roots, scroll containers, bounds, focus and form options. Shared context text is in contexts, "
           "referenced by contextId. Starts an available account if needed. Refs expire after actions or navigation.",
       .input_schema = closed_object(browser_target_properties(), {}),
       .annotations = changing_hints(),
       .checks = Checks::browser,
       .routes = {{"GET", "{target}/browser/snapshot"}}});
  // The only entry in this group flagged to answer with an image.
  list.push_back({.name = "browser_screenshot",
                  .description = "Capture the page for an accountId or disposable sessionId (provide exactly one). "
                                 "Starts an available account if needed.",
                  .input_schema = closed_object(browser_target_properties(), {}),
                  .annotations = changing_hints(),
                  .checks = Checks::browser,
                  .routes = {{"GET", "{target}/browser/screenshot"}},
                  .image_answer = true});
  // browser_action sits ninth, between the screenshot and locator tools.
  list.push_back(browser_action_entry());
  // snapshotId and ref are required. Unlike browser_target_properties, accountId here must be a
  // UUID.
  list.push_back(
      {.name = "get_element_locator",
       .description =
           "Get a persistent CSS selector from a current snapshot ref for an accountId or disposable sessionId "
           "(provide exactly one). Uses captured element information and validates a unique current match. Does not "
           "execute an action or consume the snapshot. Returns {target:{selector,path}} for config.target; top-level "
           "elements also return selector for legacy config.selector. Paths support iframe and open shadow roots. "
           "Never invent selectors.",
       .input_schema = closed_object(Json{{"accountId", uuid()},
                                          {"ref", string(1)},
                                          {"sessionId", uuid()},
                                          {"snapshotId", string(1)},
                                          {"tabId", integer(1)}},
                                     {"snapshotId", "ref"}),
       .annotations = read_only_hint(),
       .checks = Checks::schema_and_target,
       .routes = {{"GET", "{target}/browser/locator"}}});
  // The needs entry pairs kTabActions[0] ("list") with tabId and its message, matching the
  // description's rule that tabId is required except for list. "list" is fixed to the GET route,
  // and the other five actions share one POST path with {action} filled from subspan(1).
  // rest_members is an empty list, whereas dialog and downloads name members for each action.
  list.push_back({.name = "browser_tabs",
                  .description =
                      "List, select, close, go back/forward or reload tabs in this account or disposable browser "
                      "session (provide exactly one of accountId or sessionId). tabId is required except for list. "
                      "New tabs are opened with browser_action open_new_tab.",
                  .input_schema = operation_schema(Json{{"action", string_enum(kTabActions)}, {"tabId", integer(1)}}),
                  .checks = Checks::browser,
                  .needs = ActionNeeds{kTabActions[0], "tabId", "Missing tabId"},
                  .routes = {{"GET", "{target}/browser/tabs", kTabActions[0]},
                             {"POST", "{target}/browser/tabs/{tabId}/{action}", {}, std::span(kTabActions).subspan(1)}},
                  .rest_members = std::vector<ActionMembers>{}});
  // Per action, inspect takes only tabId, accept takes dialogId, promptText and tabId, and dismiss
  // takes dialogId and tabId. So promptText belongs to accept alone, and "inspect" is the action
  // paired with dialogId in needs.
  list.push_back(
      {.name = "browser_dialog",
       .description =
           "Inspect or accept/dismiss a JavaScript dialog for an accountId or disposable sessionId (provide exactly "
           "one). Observation/interaction attaches a Page-domain debugger monitor; call inspect before manually "
           "causing a dialog. dialogId from inspect is required for accept/dismiss; promptText is only for accepting "
           "prompts.",
       .input_schema = operation_schema(Json{{"action", string_enum(kDialogActions)},
                                             {"dialogId", string(1)},
                                             {"promptText", string(none, 5000)},
                                             {"tabId", integer(1)}}),
       .checks = Checks::browser,
       .needs = ActionNeeds{kDialogActions[0], "dialogId", "Missing dialogId"},
       .routes = {{"GET", "{target}/browser/dialog", kDialogActions[0]},
                  {"POST", "{target}/browser/dialog/{action}", {}, std::span(kDialogActions).subspan(1)}},
       .rest_members = std::vector<ActionMembers>{{kDialogActions[0], {"tabId"}},
                                                  {kDialogActions[1], {"dialogId", "promptText", "tabId"}},
                                                  {kDialogActions[2], {"dialogId", "tabId"}}}});
  // downloadId starts at 0, unlike tabId, which starts at 1. Each action has its own route, and
  // get and wait put downloadId in the path. timeoutMs (1 to 25000) is listed as a member of wait
  // only.
  list.push_back(
      {.name = "browser_downloads",
       .description = "List downloads observed since this account or disposable browser session connected, or "
                      "get/wait for one (provide exactly one of accountId or sessionId). Returns state, bytes, local "
                      "filename and error. Does not initiate downloads or bypass browser download restrictions.",
       .input_schema = operation_schema(Json{
           {"action", string_enum(kDownloadActions)}, {"downloadId", integer(0)}, {"timeoutMs", integer(1, 25000)}}),
       .checks = Checks::browser,
       .needs = ActionNeeds{kDownloadActions[0], "downloadId", "Missing downloadId"},
       .routes = {{"GET", "{target}/browser/downloads", kDownloadActions[0]},
                  {"GET", "{target}/browser/downloads/{downloadId}", kDownloadActions[1]},
                  {"POST", "{target}/browser/downloads/{downloadId}/wait", kDownloadActions[2]}},
       .rest_members = std::vector<ActionMembers>{{kDownloadActions[2], {"timeoutMs"}}}});
  // The order here sets the first 13 positions of the catalogue.
  return list;
}

}  // namespace desktop_mcp::protocol
