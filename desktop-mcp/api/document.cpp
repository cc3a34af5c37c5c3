/*
 * Expands the API document template. @tool and @route lines choose a tool and are dropped, while
 * table rows marked with an @ cell and @path lines are rewritten with the type, limits, default
 * and required flag from that tool's input schema. Expander carries the chosen tool from line to
 * line, so rows must follow a choice. Each field looked up can be recorded under its top-level
 * name for its tool. The first bad line ends expansion with an error text, and the default
 * expansion is computed once and cached.
 */
#include "desktop-mcp/api/document.hpp"

#include <optional>
#include <vector>

#include <fmt/format.h>

#include "common/split.hpp"
#include "desktop-mcp/protocol/catalogue.hpp"
#include "desktop-mcp/protocol/tool_entry.hpp"

namespace desktop_mcp::api {

namespace {

using Json = nlohmann::json;
using common::text::split;

constexpr std::string_view kTemplate =
#include "desktop-mcp/api/document_template.inc"
    ;

constexpr std::string_view kCell = " | @ | ";
constexpr std::string_view kForcedCell = " | @! | ";

struct Field {
  Json schema;
  bool required = false;
};

// The schema of a field path such as "proxy.host" or "graph.nodes[].id".
std::optional<Field> find_field(const Json& input_schema, std::string_view path) {
  const Json* object = &input_schema;
  Field field;
  // Each segment is looked up in the current object's properties; a "[]" suffix then descends into
  // that property's items, so "graph.nodes[].id" finds id among the properties of nodes' items.
  for (auto segment : split(path, '.')) {
    const bool items = segment.ends_with("[]");
    if (items) segment.remove_suffix(2);
    auto properties = object->find("properties");
    if (properties == object->end()) return std::nullopt;
    auto property = properties->find(std::string(segment));
    if (property == properties->end()) return std::nullopt;
    // Required is reset for each segment, so the result says only whether the last segment is
    // required in its own parent object.
    field.required = false;
    if (auto required = object->find("required"); required != object->end()) {
      for (const auto& name : *required) field.required = field.required || name == segment;
    }
    field.schema = *property;
    object = &*property;
    if (items) {
      auto inner = property->find("items");
      if (inner == property->end()) return std::nullopt;
      object = &*inner;
    }
  }
  return field;
}

std::string bounds(const Json& schema, const char* low, const char* high, std::string_view unit) {
  const bool has_low = schema.contains(low);
  const bool has_high = schema.contains(high);
  // Values are dumped as JSON after a full-width comma: minimum 1 and maximum 100 give "，1–100".
  if (has_low && has_high) return fmt::format("，{}–{}{}", schema[low].dump(), schema[high].dump(), unit);
  if (has_low) return fmt::format("，≥ {}{}", schema[low].dump(), unit);
  if (has_high) return fmt::format("，≤ {}{}", schema[high].dump(), unit);
  return {};
}

std::string choices(const Json& values) {
  std::string text;
  for (const auto& value : values) {
    if (!text.empty()) text += "、";
    // Strings are shown bare inside backticks, other values as their JSON text.
    text += fmt::format("`{}`", value.is_string() ? value.get<std::string>() : value.dump());
  }
  return text;
}

std::string item_name(const Json& items) {
  if (items.value("format", "") == "uuid") return "UUID";
  return items.value("type", "any");
}

// The type cell of one field: the JSON type with its limits and default.
std::string type_text(const Json& schema) {
  const std::string type = schema.value("type", "any");
  std::string text = type;
  // An enum's choices take the place of any limits; for arrays the text is rebuilt from the item
  // type, which drops the plain type name.
  if (schema.contains("enum")) {
    text += "，可选 " + choices(schema["enum"]);
  } else if (type == "string") {
    if (schema.value("format", "") == "uuid") text += "（UUID）";
    text += bounds(schema, "minLength", "maxLength", " 字符");
  } else if (type == "integer") {
    text += bounds(schema, "minimum", "maximum", "");
  } else if (type == "array") {
    const Json& items = schema["items"];
    text = fmt::format("array[{}]{}", item_name(items), bounds(schema, "minItems", "maxItems", " 项"));
    if (items.contains("maxLength")) text += fmt::format("，每项 ≤ {} 字符", items["maxLength"].dump());
  } else if (type == "object" && schema.contains("minProperties")) {
    text += fmt::format("，至少 {} 个字段", schema["minProperties"].dump());
  }
  // A default is added for every type: an integer with range 1–50 and default 20 reads
  // "integer，1–50，默认 20".
  if (schema.contains("default")) text += fmt::format("，默认 {}", schema["default"].dump());
  return text;
}

std::string top_level(std::string_view path) {
  std::string_view name = path.substr(0, path.find('.'));
  if (name.ends_with("[]")) name.remove_suffix(2);
  return std::string(name);
}

struct Expander {
  DocumentedFields* fields;
  std::string tool;
  Json schema;

  // "POST contents/{contentId}/copy": the tool whose entry has this route.
  std::expected<void, std::string> choose_route(std::string_view route) {
    const auto space = route.find(' ');
    const auto method = route.substr(0, space);
    const auto pattern = space == std::string_view::npos ? std::string_view() : route.substr(space + 1);
    // Method and pattern must both match exactly; the first entry found with that route is chosen.
    for (const auto& entry : protocol::tool_entries()) {
      for (const auto& path : entry.routes) {
        if (path.method == method && path.pattern == pattern) return choose(entry.name);
      }
    }
    return std::unexpected(fmt::format("no route {}", route));
  }

  std::expected<void, std::string> choose(std::string_view name) {
    auto definition = protocol::find_tool(name);
    if (!definition) return std::unexpected(fmt::format("unknown tool {}", name));
    tool = std::string(name);
    schema = (*definition)["inputSchema"];
    return {};
  }

  std::expected<Field, std::string> field(std::string_view path) {
    auto found = find_field(schema, path);
    if (!found) return std::unexpected(fmt::format("{} has no field {}", tool, path));
    // Fields are recorded only when `fields` is non-null, keyed by tool and then by top-level
    // name.
    if (fields) (*fields)[tool].insert(top_level(path));
    return *found;
  }

  // "| name | @ | note |" -> "| `name` | type | 是/否 | note |"; "@!" marks a
  // field that the entry requires although the schema does not.
  std::expected<std::string, std::string> row(std::string_view line) {
    // The two markers are tested separately because " | @ | " does not occur inside " | @! | ";
    // the forced marker wins when both appear.
    const bool forced = line.find(kForcedCell) != std::string_view::npos;
    const std::string_view cell = forced ? kForcedCell : kCell;
    const auto marker = line.find(cell);
    // The name runs from after the leading "| " up to the marker; everything after the marker is
    // kept as the note cell.
    std::string_view name = line.substr(2, marker - 2);
    auto found = field(name);
    if (!found) return std::unexpected(found.error());
    return fmt::format("| `{}` | {} | {} | {}", name, type_text(found->schema), forced || found->required ? "是" : "否",
                       line.substr(marker + cell.size()));
  }

  // "@path {id} accountId note" -> "- 路径参数 `{id}` = `accountId`，type：note".
  std::expected<std::string, std::string> path_line(std::string_view line) {
    auto words = split(line.substr(6), ' ');
    if (words.size() < 3) return std::unexpected(fmt::format("bad line {}", line));
    auto found = field(words[1]);
    if (!found) return std::unexpected(found.error());
    // The note starts after the placeholder, the field path and their two spaces. For "@path {id}
    // accountId The account" that is offset 6+4+9+2=21, giving "The account".
    std::string_view note = line.substr(6 + words[0].size() + words[1].size() + 2);
    return fmt::format("- 路径参数 `{}` = `{}`，{}：{}", words[0], words[1], type_text(found->schema), note);
  }
};

}  // namespace

std::string_view document_template() { return kTemplate; }

std::expected<std::string, std::string> expand_document(std::string_view source, DocumentedFields* fields) {
  // Until a tool is chosen the schema is an empty object, so a row or @path line before the first
  // @tool or @route fails as having no such field.
  Expander expander{fields, {}, Json::object()};
  std::string out;
  out.reserve(source.size() + source.size() / 4);
  auto lines = split(source, '\n');
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    const bool last = i + 1 == lines.size();
    if (line.starts_with("@tool ") || line.starts_with("@route ")) {
      auto chosen =
          line.starts_with("@tool ") ? expander.choose(line.substr(6)) : expander.choose_route(line.substr(7));
      if (!chosen) return std::unexpected(chosen.error());
      continue;
    }
    std::expected<std::string, std::string> text = std::string(line);
    if (line.starts_with("@path ")) {
      text = expander.path_line(line);
    } else if (line.starts_with("| ") &&
               (line.find(kCell) != std::string_view::npos || line.find(kForcedCell) != std::string_view::npos)) {
      text = expander.row(line);
    }
    if (!text) return std::unexpected(text.error());
    out += *text;
    // Lines are rejoined with newlines only between them, keeping the template's line structure.
    if (!last) out += '\n';
  }
  return out;
}

const std::expected<std::string, std::string>& http_api_document() {
  // Expanded on first use and kept, failure included, so every caller sees the same result.
  static const std::expected<std::string, std::string> document = []() -> std::expected<std::string, std::string> {
    auto expanded = expand_document(kTemplate);
    if (!expanded) return std::unexpected("API document template does not expand: " + expanded.error());
    return expanded;
  }();
  return document;
}

}  // namespace desktop_mcp::api
