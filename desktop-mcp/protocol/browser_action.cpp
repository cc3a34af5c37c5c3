// The page actions of "browser_action": the one list of them, which members
// each action needs and accepts, and the tool entry that offers them.
#include <algorithm>
#include <array>
#include <vector>

#include "desktop-mcp/protocol/catalogue_groups.hpp"
#include "desktop-mcp/protocol/schema_builders.hpp"
#include "desktop-mcp/protocol/validate.hpp"

namespace desktop_mcp::protocol {

namespace {

using Names = std::vector<std::string_view>;

// What an action acts on, which fixes the members it needs at least.
enum class Shape {
  element,  // "snapshotId" and "ref"
  point,    // "snapshotId", "x" and "y"
  url,      // "url", an HTTP(S) address
  scroll,   // an element, the page, or a referenced container
  wait,     // a "condition" and what it compares
};

// A check of a member beyond its schema.
enum class Extra { none, media_id, key };

// One row of the action table. Only the element and point shapes use `needs`, `instead` and `may`,
// because the other shapes return their rows before these are read. When the call carries
// `instead`, it replaces `needs`. For example, select_option with "values" requires snapshotId,
// ref and values, and a "value" beside it is then refused as unlisted.
struct PageAction {
  std::string_view name;
  Shape shape;
  std::string_view needs = {};    // one more member the action needs
  std::string_view instead = {};  // needed in place of `needs` when the call has it
  std::string_view may = {};      // one more member the action accepts
  Extra extra = Extra::none;
};

// In the order of the catalogue's "action" enumeration.
constexpr PageAction kActions[] = {
    {"click", Shape::element},
    {"fill", Shape::element, "value"},
    {"scroll", Shape::scroll},
    {"upload", Shape::element, "mediaId", "mediaIds", {}, Extra::media_id},
    {"navigate", Shape::url},
    {"open_new_tab", Shape::url},
    {"press_key", Shape::element, "key", {}, {}, Extra::key},
    {"select_option", Shape::element, "value", "values"},
    {"wait_for", Shape::wait},
    {"type_text", Shape::element, "value", {}, "slowly"},
    {"focus", Shape::element},
    {"set_checked", Shape::element, "checked"},
    {"hover", Shape::element},
    {"double_click", Shape::element},
    {"right_click", Shape::element},
    {"drag", Shape::element, "targetRef"},
    {"click_at", Shape::point},
    {"wheel", Shape::point, "direction", {}, "distance"},
};

// Built at compile time from kActions, so the schema's action enumeration and the route's action
// names both come from the one table, in its order.
constexpr auto kActionNames = [] {
  std::array<std::string_view, std::size(kActions)> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = kActions[i].name;
  return names;
}();

// Every action accepts these members whatever its row, including "action" itself, and
// validate_browser_action admits them before it consults the row.
constexpr std::array<std::string_view, 5> kTargetMembers = {"action", "accountId", "sessionId", "tabId", "frameId"};

// The members a call needs, each of which must be present and, except "value", not the empty
// string, plus the members it may add. Any other member outside kTargetMembers is refused.
struct Row {
  Names needs;
  Names may;
};

bool present(const Json& arguments, std::string_view name) { return arguments.contains(name); }

bool listed(const Names& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Any condition starting with "element_", plus value_equals and checked, points at an element; a
// non-string condition never does.
bool is_element_condition(const Json& condition) {
  if (!condition.is_string()) return false;
  std::string_view text = condition.get_ref<const std::string&>();
  return text.starts_with("element_") || text == "value_equals" || text == "checked";
}

// Element conditions need snapshotId and ref and may carry value and checked. new_tab and
// navigation need only the baseline snapshotId. Every other condition, including a missing one,
// needs condition and value; for example, "url_contains" gives needs {condition, value} and may
// {timeoutMs}.
Row wait_row(const Json& arguments) {
  // Reading an absent key through const operator[] is not allowed by nlohmann::json, so an absent
  // condition becomes null here and falls through to the last row.
  const Json condition = arguments.contains("condition") ? arguments["condition"] : Json();
  if (is_element_condition(condition)) return {{"condition", "snapshotId", "ref"}, {"timeoutMs", "value", "checked"}};
  if (condition == "new_tab" || condition == "navigation") return {{"condition", "snapshotId"}, {"timeoutMs"}};
  return {{"condition", "value"}, {"timeoutMs"}};
}

// Without direction, the call only reveals an element and needs snapshotId and ref. Direction with
// ref scrolls that container. Direction alone scrolls the page, and a snapshotId without ref is
// then refused as unlisted.
Row scroll_row(const Json& arguments) {
  if (!present(arguments, "direction")) return {{"snapshotId", "ref"}, {}};
  if (present(arguments, "ref")) return {{"snapshotId", "ref", "direction"}, {"distance"}};
  return {{"direction"}, {"distance"}};
}

// Element and point shapes start from a base row and add the table's members. For example, wheel
// needs snapshotId, x, y and direction and may carry distance, while point actions accept no
// timeoutMs.
Row row_of(const PageAction& action, const Json& arguments) {
  Row row;
  switch (action.shape) {
    case Shape::element: row = {{"snapshotId", "ref"}, {"timeoutMs"}}; break;
    case Shape::point: row = {{"snapshotId", "x", "y"}, {}}; break;
    case Shape::url: return {{"url"}, {}};
    case Shape::scroll: return scroll_row(arguments);
    case Shape::wait: return wait_row(arguments);
  }
  if (!action.needs.empty()) {
    // The alternative counts only when the call has it; otherwise the usual member is required, so
    // an upload with neither member is refused for lacking mediaId.
    const bool instead = !action.instead.empty() && present(arguments, action.instead);
    row.needs.push_back(instead ? action.instead : action.needs);
  }
  if (!action.may.empty()) row.may.push_back(action.may);
  return row;
}

// Runs only after the row check, so condition is present. value_equals and checked take value and
// checked only as optional row members, so their presence and types are enforced here. For any
// other condition a present value must not be "", while value_equals may compare against the empty
// string.
Message wait_for_checks(const Json& arguments) {
  const auto& condition = arguments["condition"];
  auto value = arguments.find("value");
  if (condition == "value_equals" && (value == arguments.end() || !value->is_string())) return "Missing wait value";
  if (condition == "checked") {
    auto checked = arguments.find("checked");
    if (checked == arguments.end() || !checked->is_boolean()) return "Missing wait value";
  }
  if (condition != "value_equals" && value != arguments.end() && *value == "") return "Wait value must not be empty";
  return std::nullopt;
}

// The checks beyond the members' presence, once the row has passed.
Message member_checks(const PageAction& action, const Json& arguments) {
  // A single mediaId has a plain string schema, so its UUID form is checked here; the mediaIds
  // alternative is left to its schema entry, whose items are UUIDs.
  if (action.extra == Extra::media_id && !present(arguments, action.instead)) {
    const auto& media = arguments[action.needs];
    if (!media.is_string() || !is_uuid_text(media.get_ref<const std::string&>())) return "Invalid mediaId";
  }
  // press_key's row requires key, so it is present by the time this runs.
  if (action.extra == Extra::key && !valid_key(arguments[action.needs].get_ref<const std::string&>())) {
    return "Unsupported key";
  }
  if (action.shape == Shape::wait) return wait_for_checks(arguments);
  // The url shape's row requires url, so it is present here, and valid_http_url's message, if any,
  // becomes the result.
  if (action.shape == Shape::url) return valid_http_url(arguments["url"].get_ref<const std::string&>());
  return std::nullopt;
}

// The members of the tool's schema beyond the browser target.
Json action_properties() {
  using namespace schema;
  // Lists every member that any action may use, so the schema alone cannot tie members to actions;
  // validate_browser_action does that from kActions.
  return Json{
      {"action", string_enum(kActionNames)},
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

}  // namespace

// Merges the target members with the action members, where update lets an action member overwrite
// one of the same name. It requires only "action" and routes each call to
// "{target}/browser/{action}", limited to the table's names.
ToolEntry browser_action_entry() {
  Json properties = browser_target_properties();
  properties.update(action_properties());
  return {
      .name = "browser_action",
      .description =
          "Operate a tab (optional tabId) for an accountId or disposable sessionId (provide exactly one). Use "
          "snapshotId/ref from the latest snapshot for element actions; optional frameId must match the ref. "
          "click/double_click/right_click/hover/drag use trusted mouse input with visibility/stability/hit testing; "
          "drag also requires targetRef. fill replaces text; type_text appends value (slowly sends per-character key "
          "events); press_key requires key; focus focuses; set_checked requires checked. select_option accepts value "
          "or values. upload accepts mediaId or mediaIds and a file-input ref (including hidden inputs) or a "
          "chooser-button ref. scroll with ref only reveals the element; direction plus optional distance scrolls "
          "the page, or the referenced container when ref/snapshotId are included. click_at requires snapshotId/x/y; "
          "wheel adds direction/distance, in top-level viewport CSS pixels. navigate/open_new_tab require HTTP(S) "
          "url. wait_for accepts text_visible/text_hidden/url_contains with value; "
          "element_visible/element_hidden/element_enabled with snapshotId/ref; value_equals additionally value; "
          "checked additionally checked; new_tab/navigation use an earlier snapshotId as baseline. timeoutMs "
          "defaults to 10s for wait, max 25s. Mutations invalidate refs. Results report observed navigation, opened "
          "tabs and dialogs, not business success. Inspect after unknown results; do not blindly repeat submissions.",
      .input_schema = schema::closed_object(std::move(properties), {"action"}),
      .annotations = schema::hints(false, true, false),
      .checks = Checks::page_action,
      .routes = {{"POST", "{target}/browser/{action}", {}, kActionNames}},
  };
}

// Checks run in a fixed order: a known action, every needed member present, no member outside the
// target list and the row, then member_checks. The first failure's message is returned, and
// nullopt means the call passed. For example, {"action":"fill","snapshotId":"s","ref":"r"} fails
// with "Invalid action arguments" because value is missing.
Message validate_browser_action(const Json& arguments) {
  auto action_member = arguments.find("action");
  if (action_member == arguments.end() || !action_member->is_string()) return "Unsupported browser action";
  std::string_view name = action_member->get_ref<const std::string&>();
  auto action =
      std::find_if(std::begin(kActions), std::end(kActions), [name](const auto& a) { return a.name == name; });
  if (action == std::end(kActions)) return "Unsupported browser action";

  Row row = row_of(*action, arguments);
  for (auto member_name : row.needs) {
    auto member = arguments.find(member_name);
    if (member == arguments.end()) return "Invalid action arguments";
    // value is exempt so that fill can clear an input with the empty string.
    if (member_name != "value" && *member == "") return "Invalid action arguments";
  }
  // For example, click with "value" is refused here even though the schema lists value.
  for (const auto& [member_name, value] : arguments.items()) {
    bool accepted = std::find(kTargetMembers.begin(), kTargetMembers.end(), member_name) != kTargetMembers.end() ||
                    listed(row.needs, member_name) || listed(row.may, member_name);
    if (!accepted) return "Invalid action arguments";
  }
  return member_checks(*action, arguments);
}

}  // namespace desktop_mcp::protocol
