// One entry per tool: everything the gateway knows of a tool, in one place.
// The catalogue ("tools/list"), the argument validation, the REST routes and
// the API document are all made from these entries.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace desktop_mcp::protocol {

using Json = nlohmann::json;

// How a call's arguments are checked beyond the tool's existence.
enum class Checks {
  plain_text,          // bounded texts only, the required ones non-empty
  plain_text_account,  // the same, and "accountId" a UUID
  schema,              // the input schema
  schema_and_target,   // the input schema and exactly one browser target
  browser,             // the input schema, one browser target and `needs`
  page_action,         // the input schema, one browser target and the members of the page action
  disposable_session,  // the input schema, then the proxy and start-page rules
};

// A member every "action" but one requires.
struct ActionNeeds {
  std::string_view except_action;
  std::string_view member;
  std::string_view message;
};

// One REST route of a tool: its method and its path below "/api/v1/". A path
// is made of words and "{name}" segments, each of which stands for one
// segment and becomes the argument `name`: a number when the input schema
// types the argument "integer", else a text. A leading "{target}" stands for
// "accounts/{accountId}" and "sessions/{sessionId}". An "{action}" segment
// is one of `actions` ("-" read as "_"); `action` is the one a path implies.
struct RestPath {
  std::string_view method;
  std::string_view pattern;
  std::string_view action = {};
  std::span<const std::string_view> actions = {};
};

// The members that the REST routes of one action take in their payload,
// besides those their path supplies.
struct ActionMembers {
  std::string_view action;
  std::vector<std::string_view> members;
};

struct ToolEntry {
  std::string_view name = {};
  std::string_view description = {};
  Json input_schema = {};
  Json annotations = {};  // null: the definition has none
  Checks checks = Checks::schema;
  std::optional<ActionNeeds> needs = {};
  std::vector<RestPath> routes = {};
  // Set where an action's routes take fewer payload members than the input
  // schema lists for the tool as a whole: by action, an action not listed
  // taking none. None: a payload may carry what the schema lists.
  std::optional<std::vector<ActionMembers>> rest_members = {};
  bool image_answer = false;  // a finished call answers with its picture as an image block
};

// Every tool, in catalogue order; built once.
const std::vector<ToolEntry>& tool_entries();

// The entry whose name equals `name` byte for byte, or none.
const ToolEntry* find_entry(std::string_view name);

}  // namespace desktop_mcp::protocol
