/*
 * Each tool entry becomes one definition through schema::tool, in entry order for tools() or
 * singly by name through find_entry. tools_list_text serializes the whole list once into a
 * function-local static that later calls reuse.
 */
#include "desktop-mcp/protocol/catalogue.hpp"

#include "common/json/json_write.hpp"
#include "desktop-mcp/protocol/schema_builders.hpp"
#include "desktop-mcp/protocol/tool_entry.hpp"

namespace desktop_mcp::protocol {

namespace {

Json definition(const ToolEntry& entry) {
  return schema::tool(entry.name, entry.description, entry.input_schema, entry.annotations);
}

}  // namespace

std::vector<Json> tools() {
  std::vector<Json> list;
  for (const auto& entry : tool_entries()) list.push_back(definition(entry));
  return list;
}

std::optional<Json> find_tool(std::string_view name) {
  const auto* entry = find_entry(name);
  if (!entry) return std::nullopt;
  return definition(*entry);
}

const std::string& tools_list_text() {
  static const std::string text = common::json::write_compact(Json(tools()));
  return text;
}

}  // namespace desktop_mcp::protocol
