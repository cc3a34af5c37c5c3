/*
 * Joins the browser, automation and content groups into one list, in that order, on the first call
 * and keeps it for the program's lifetime. The lookup is a linear scan for an exact name, so the
 * pointers it returns stay valid.
 */
#include "desktop-mcp/protocol/catalogue_groups.hpp"
#include "desktop-mcp/protocol/tool_entry.hpp"

namespace desktop_mcp::protocol {

const std::vector<ToolEntry>& tool_entries() {
  static const std::vector<ToolEntry> entries = [] {
    std::vector<ToolEntry> list = browser_entries();
    for (auto& entry : automation_entries()) list.push_back(std::move(entry));
    for (auto& entry : content_entries()) list.push_back(std::move(entry));
    return list;
  }();
  return entries;
}

const ToolEntry* find_entry(std::string_view name) {
  for (const auto& entry : tool_entries()) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace desktop_mcp::protocol
