// The Markdown document of the REST API: served by "GET /docs" and saved by
// the desktop shell, the same bytes in both places.
#pragma once

#include <expected>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace desktop_mcp::api {

inline constexpr std::string_view kDocumentFileName = "ostrelin-http-api.md";

// The document, built once from its template and the tool catalogue. When the
// two disagree (a row names a field the catalogue lacks) there is no document:
// the error says so and names the row, and "GET /docs" and the export fail
// with it rather than hand out the unexpanded template.
const std::expected<std::string, std::string>& http_api_document();

// What the template's parameter tables name, per tool: the argument names
// (top-level) of its field rows and path parameters.
using DocumentedFields = std::map<std::string, std::set<std::string>, std::less<>>;

// Expands the template: "@route <method> <path>" lines (a route of a tool
// entry, written as there) or "@tool <name>" lines choose the tool of the
// rows that follow and disappear; a row "| field | @ | note |" gets the field's type
// and whether it is required from that tool's input schema; "@path <segment>
// <argument> <note>" becomes a path-parameter line. The error names the
// first row whose field the catalogue does not have.
std::expected<std::string, std::string> expand_document(std::string_view source, DocumentedFields* fields = nullptr);

// The template the document is built from.
std::string_view document_template();

}  // namespace desktop_mcp::api
