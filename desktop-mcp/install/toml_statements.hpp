// A reader of TOML text that finds where things are written, for editing a
// file in place: it splits a document into its statements (table headers and
// key/value pairs) with their byte ranges, and an inline table into its
// entries. It does not check the document: run it on text that a full TOML
// parser has accepted.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace desktop_mcp::install::toml_text {

// A key as its pieces, quotes removed and escapes decoded: `a."b.c"` is
// {"a", "b.c"}.
using KeyPath = std::vector<std::string>;

struct Statement {
  enum class Kind { table_header, array_header, key_value };
  Kind kind = Kind::key_value;
  KeyPath key;                  // the header's table, or the pair's (dotted) key
  std::size_t begin = 0;        // start of the statement's first line
  std::size_t end = 0;          // past the newline that ends its last line (or the end of the text)
  std::size_t value_begin = 0;  // a pair's value: [value_begin, value_end)
  std::size_t value_end = 0;
};

// One `key = value` of an inline table: [begin, end) covers key to value.
struct InlineEntry {
  KeyPath key;
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct InlineTable {
  std::size_t open = 0;   // the "{"
  std::size_t close = 0;  // the "}"
  std::vector<InlineEntry> entries;
};

// The statements of a document in order; comments and blank lines belong to
// none. Fails (with a short English reason) on text it cannot follow.
std::expected<std::vector<Statement>, std::string> statements(std::string_view text);

// The inline table that starts at `at` (its "{").
std::expected<InlineTable, std::string> inline_table(std::string_view text, std::size_t at);

// `value` as a TOML basic string, quotes included.
std::string basic_string(std::string_view value);

}  // namespace desktop_mcp::install::toml_text
