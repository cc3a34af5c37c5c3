// The automation-script tools: read the graph rules, validate, create, update
// and read scripts, run a saved version, read runs.
#include "desktop-mcp/protocol/catalogue_groups.hpp"
#include "desktop-mcp/protocol/schema_builders.hpp"

namespace desktop_mcp::protocol {

namespace {

using namespace schema;

// The shape of one script graph; the service checks everything beyond it.
Json graph_schema() {
  // A node must carry all five members. "next" maps arbitrary keys to non-empty strings, and
  // "config" stays an open object.
  Json node = closed_object(Json{{"config", open_object()},
                                 {"id", string(1, 80)},
                                 {"next", Json{{"additionalProperties", string(1)}, {"type", "object"}}},
                                 {"type", string(1)},
                                 {"version", integer(1)}},
                            {"id", "type", "version", "config", "next"});
  // schemaVersion must be the integer 1. "inputs" holds up to 50 open objects with no minimum, and
  // "nodes" holds 1 to 200 items.
  return closed_object(Json{{"entry", string(1)},
                            {"inputs", array(open_object(), none, 50)},
                            {"layout", open_object()},
                            {"nodes", array(std::move(node), 1, 200)},
                            {"schemaVersion", Json{{"enum", Json::array({1})}, {"type", "integer"}}}},
                       {"schemaVersion", "entry", "nodes"});
}

// Shared by the five tools here that read or validate without saving.
Json reading_hints() { return hints(true, false, true); }

}  // namespace

// Builds eight entries in the order they appear in the catalogue. Each entry has one route, and
// any {placeholder} in its path names a schema member.
std::vector<ToolEntry> automation_entries() {
  // Adds a JSON Schema "default" of 20 to the 1–100 range. The value is moved into
  // list_automation_runs below, so it must not be read after that point.
  Json limit = integer(1, 100);
  limit["default"] = 20;
  std::vector<ToolEntry> list;
  // Takes no arguments: the closed empty object rejects any member.
  list.push_back({.name = "get_automation_schema",
                  .description = "Read graph structure, node versions/config schemas, selector guidance and variable "
                                 "rules before generating a script. No browser is started.",
                  .input_schema = closed_object(Json::object(), {}),
                  .annotations = reading_hints(),
                  .routes = {{"GET", "automation/schema"}}});
  // Uses the same graph and name shape as create, but has no requestId member.
  list.push_back({.name = "validate_automation_script",
                  .description = "Validate a proposed script using server rules. Returns valid/errors/warnings, saves "
                                 "and executes nothing.",
                  .input_schema = closed_object(
                      Json{{"graph", graph_schema()}, {"name", string(1, 120)}, {"platform", string(1, 80)}},
                      {"name", "platform", "graph"}),
                  .annotations = reading_hints(),
                  .routes = {{"POST", "automation/scripts/validate"}}});
  // requestId is required here so that retries can be matched up.
  list.push_back(
      {.name = "create_automation_script",
       .description = "Validate and save an automation script in the current team. Does not execute, "
                      "schedule or publish. Obtain CSS selectors via get_element_locator; use version 1 "
                      "nodes with config.target or legacy config.selector. Supply a UUID requestId and "
                      "reuse it with identical payload on retries to prevent duplicate scripts.",
       .input_schema = closed_object(
           Json{
               {"graph", graph_schema()}, {"name", string(1, 120)}, {"platform", string(1, 80)}, {"requestId", uuid()}},
           {"name", "platform", "graph", "requestId"}),
       .annotations = hints(false, false, true),
       .routes = {{"POST", "automation/scripts"}}});
  // Only scriptId and graph are required. Because the object is closed, a "platform" member is
  // rejected.
  list.push_back(
      {.name = "update_automation_script",
       .description = "Validate and save a new version of an existing team automation script. Read it with "
                      "get_automation_script first, then supply scriptId and the complete replacement graph; "
                      "optionally supply name to rename it. Platform is preserved. Does not execute, schedule or "
                      "publicly publish. Each successful call creates a new version; inspect the current version "
                      "before retrying an uncertain result.",
       .input_schema = closed_object(Json{{"graph", graph_schema()}, {"name", string(1, 120)}, {"scriptId", uuid()}},
                                     {"scriptId", "graph"}),
       .annotations = hints(false, true, false),
       .routes = {{"PATCH", "automation/scripts/{scriptId}"}}});
  list.push_back({.name = "get_automation_script",
                  .description = "Read an existing script and its graph/version in the current team.",
                  .input_schema = closed_object(Json{{"scriptId", uuid()}}, {"scriptId"}),
                  .annotations = reading_hints(),
                  .routes = {{"GET", "automation/scripts/{scriptId}"}}});
  // scriptVersion is capped at 2147483647, and "inputs" is an optional open object.
  list.push_back({.name = "run_automation_script",
                  .description = "Start a saved script once on the local desktop using its immutable version and an "
                                 "available account. Supply a stable UUID requestId and reuse the same arguments on "
                                 "retry. Returns runId and initial state. Poll get_automation_run for progress and "
                                 "node outputs.",
                  .input_schema = closed_object(Json{{"accountId", uuid()},
                                                     {"inputs", open_object()},
                                                     {"requestId", uuid()},
                                                     {"scriptId", uuid()},
                                                     {"scriptVersion", integer(1, 2147483647)}},
                                                {"scriptId", "accountId", "scriptVersion", "requestId"}),
                  .annotations = hints(false, true, true),
                  .routes = {{"POST", "automation/scripts/{scriptId}/runs"}}});
  list.push_back({.name = "get_automation_run",
                  .description = "Read a run's current state, business and commit outcomes, and individual node "
                                 "results including outputs and errors.",
                  .input_schema = closed_object(Json{{"runId", uuid()}}, {"runId"}),
                  .annotations = reading_hints(),
                  .routes = {{"GET", "automation/runs/{runId}"}}});
  // No required list is given, so all four members are optional. The cursor may be empty and is at
  // most 128 characters.
  list.push_back(
      {.name = "list_automation_runs",
       .description = "List all visible automation runs in the current team, newest first. Optionally "
                      "filter by accountId or scriptId. Pass nextCursor as cursor with the same filters "
                      "until nextCursor is empty. Use an item's id with get_automation_run for node "
                      "results.",
       .input_schema = closed_object(Json{
           {"accountId", uuid()}, {"cursor", string(none, 128)}, {"limit", std::move(limit)}, {"scriptId", uuid()}}),
       .annotations = reading_hints(),
       .routes = {{"GET", "automation/runs"}}});
  // The order of this list is the order these tools take in the catalogue.
  return list;
}

}  // namespace desktop_mcp::protocol
