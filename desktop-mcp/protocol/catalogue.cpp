#include "desktop-mcp/protocol/catalogue.hpp"

#include "common/json/json_write.hpp"
#include "desktop-mcp/protocol/catalogue_groups.hpp"

namespace desktop_mcp::protocol {

std::vector<Json> tools() {
  std::vector<Json> list = browser_tools();
  for (auto& definition : automation_tools()) list.push_back(std::move(definition));
  for (auto& definition : content_tools()) list.push_back(std::move(definition));
  return list;
}

std::optional<Json> find_tool(std::string_view name) {
  for (auto& definition : tools()) {
    auto found = definition.find("name");
    if (found != definition.end() && found->is_string() && found->get_ref<const std::string&>() == name) {
      return std::move(definition);
    }
  }
  return std::nullopt;
}

const std::string& tools_list_text() {
  static const std::string text = common::json::write_compact(Json(tools()));
  return text;
}

}  // namespace desktop_mcp::protocol
