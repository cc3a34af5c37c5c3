// The automation-script tools: read the graph rules, validate, create, update
// and read scripts, run a saved version, read runs.
#include "desktop-mcp/protocol/catalogue.hpp"
#include "desktop-mcp/protocol/schema_builders.hpp"

namespace desktop_mcp::protocol {

namespace {

using namespace schema;

// The shape of one script graph; the service checks everything beyond it.
Json graph_schema() {
  Json node = closed_object(Json{{"config", open_object()},
                                 {"id", string(1, 80)},
                                 {"next", Json{{"additionalProperties", string(1)}, {"type", "object"}}},
                                 {"type", string(1)},
                                 {"version", integer(1)}},
                            {"id", "type", "version", "config", "next"});
  return closed_object(Json{{"entry", string(1)},
                            {"inputs", array(open_object(), none, 50)},
                            {"layout", open_object()},
                            {"nodes", array(std::move(node), 1, 200)},
                            {"schemaVersion", Json{{"enum", Json::array({1})}, {"type", "integer"}}}},
                       {"schemaVersion", "entry", "nodes"});
}

Json reading_hints() { return hints(true, false, true); }

}  // namespace

std::vector<Json> automation_tools() {
  std::vector<Json> list;
  list.push_back(tool("get_automation_schema",
                      "Read graph structure, node versions/config schemas, selector guidance and variable rules before "
                      "generating a script. No browser is started.",
                      closed_object(Json::object(), {}), reading_hints()));
  list.push_back(
      tool("validate_automation_script",
           "Validate a proposed script using server rules. Returns valid/errors/warnings, saves and "
           "executes nothing.",
           closed_object(Json{{"graph", graph_schema()}, {"name", string(1, 120)}, {"platform", string(1, 80)}},
                         {"name", "platform", "graph"}),
           reading_hints()));
  list.push_back(tool(
      "create_automation_script",
      "Validate and save an automation script in the current team. Does not execute, schedule or "
      "publish. Obtain CSS selectors via get_element_locator; use version 1 nodes with config.target "
      "or legacy config.selector. Supply a UUID requestId and reuse it with identical payload on "
      "retries to prevent duplicate scripts.",
      closed_object(
          Json{{"graph", graph_schema()}, {"name", string(1, 120)}, {"platform", string(1, 80)}, {"requestId", uuid()}},
          {"name", "platform", "graph", "requestId"}),
      hints(false, false, true)));
  list.push_back(tool("update_automation_script",
                      "Validate and save a new version of an existing team automation script. Read it with "
                      "get_automation_script first, then supply scriptId and the complete replacement graph; "
                      "optionally supply name to rename it. Platform is preserved. Does not execute, schedule or "
                      "publicly publish. Each successful call creates a new version; inspect the current version "
                      "before retrying an uncertain result.",
                      closed_object(Json{{"graph", graph_schema()}, {"name", string(1, 120)}, {"scriptId", uuid()}},
                                    {"scriptId", "graph"}),
                      hints(false, true, false)));
  list.push_back(tool("get_automation_script", "Read an existing script and its graph/version in the current team.",
                      closed_object(Json{{"scriptId", uuid()}}, {"scriptId"}), reading_hints()));
  list.push_back(tool("run_automation_script",
                      "Start a saved script once on the local desktop using its immutable version and an available "
                      "account. Supply a stable UUID requestId and reuse the same arguments on retry. Returns runId "
                      "and initial state. Poll get_automation_run for progress and node outputs.",
                      closed_object(Json{{"accountId", uuid()},
                                         {"inputs", open_object()},
                                         {"requestId", uuid()},
                                         {"scriptId", uuid()},
                                         {"scriptVersion", integer(1, 2147483647)}},
                                    {"scriptId", "accountId", "scriptVersion", "requestId"}),
                      hints(false, true, true)));
  list.push_back(tool("get_automation_run",
                      "Read a run's current state, business and commit outcomes, and individual node results including "
                      "outputs and errors.",
                      closed_object(Json{{"runId", uuid()}}, {"runId"}), reading_hints()));
  Json limit = integer(1, 100);
  limit["default"] = 20;
  list.push_back(tool(
      "list_automation_runs",
      "List all visible automation runs in the current team, newest first. Optionally filter by "
      "accountId or scriptId. Pass nextCursor as cursor with the same filters until nextCursor is "
      "empty. Use an item's id with get_automation_run for node results.",
      closed_object(Json{
          {"accountId", uuid()}, {"cursor", string(none, 128)}, {"limit", std::move(limit)}, {"scriptId", uuid()}}),
      reading_hints()));
  return list;
}

}  // namespace desktop_mcp::protocol
