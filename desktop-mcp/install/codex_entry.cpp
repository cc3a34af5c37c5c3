#include "desktop-mcp/install/codex_entry.hpp"

#include <algorithm>
#include <vector>

#include <toml++/toml.h>

#include "desktop-mcp/install/toml_statements.hpp"

namespace desktop_mcp::install {

namespace {

using toml_text::KeyPath;
using toml_text::Statement;

constexpr std::string_view kServers = "mcp_servers";
constexpr std::string_view kName = "ostrelin";
constexpr std::int64_t kToolTimeoutSec = 200;

struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

bool starts_with(const KeyPath& path, std::initializer_list<std::string_view> prefix) {
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

std::optional<toml::table> parse(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
}

toml::table entry_table(const CodexEntry& entry) {
  return toml::table{{"url", entry.url},
                     {"tool_timeout_sec", kToolTimeoutSec},
                     {"http_headers", toml::table{{"Authorization", entry.authorization}}}};
}

// The entry as a table with its own header and a sub-table for the headers.
std::string entry_block(const CodexEntry& entry) {
  return "[mcp_servers.ostrelin]\nurl = " + toml_text::basic_string(entry.url) +
         "\ntool_timeout_sec = " + std::to_string(kToolTimeoutSec) +
         "\n\n[mcp_servers.ostrelin.http_headers]\nAuthorization = " + toml_text::basic_string(entry.authorization) +
         "\n";
}

std::string entry_inline(const CodexEntry& entry) {
  return "ostrelin = { url = " + toml_text::basic_string(entry.url) +
         ", tool_timeout_sec = " + std::to_string(kToolTimeoutSec) +
         ", http_headers = { Authorization = " + toml_text::basic_string(entry.authorization) + " } }";
}

// Where `text` ends with a blank line before something is appended.
std::string with_blank_line(std::string text) {
  if (text.empty()) return text;
  if (!text.ends_with('\n')) text += '\n';
  if (!text.ends_with("\n\n")) text += '\n';
  return text;
}

// `mcp_servers` written as an inline table (`mcp_servers = { ... }` at the top
// level): its entries are edited inside the braces.
std::expected<std::optional<std::string>, CodexEditError> edit_inline(std::string_view text,
                                                                      const std::vector<Statement>& statements,
                                                                      const std::optional<CodexEntry>& entry) {
  // Only the statements before the first header are top-level pairs.
  auto first_header = std::find_if(statements.begin(), statements.end(),
                                   [](const Statement& s) { return s.kind != Statement::Kind::key_value; });
  auto found = std::find_if(statements.begin(), first_header,
                            [](const Statement& s) { return s.key == KeyPath{std::string(kServers)}; });
  if (found == first_header) return std::unexpected(CodexEditError::invalid_toml);
  auto table = toml_text::inline_table(text, found->value_begin);
  if (!table) return std::unexpected(CodexEditError::invalid_toml);

  const auto& entries = table->entries;
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!starts_with(entries[i].key, {kName})) kept.push_back(i);
  }
  if (!entry && kept.size() == entries.size()) return std::nullopt;

  // The kept entries keep their text and the separator that followed them;
  // the braces keep what was inside them at both ends.
  std::vector<std::string> items;
  std::vector<std::string> separators;
  for (std::size_t i : kept) {
    items.emplace_back(text.substr(entries[i].begin, entries[i].end - entries[i].begin));
    separators.emplace_back(i + 1 < entries.size() ? text.substr(entries[i].end, entries[i + 1].begin - entries[i].end)
                                                   : std::string_view(", "));
  }
  if (entry) items.push_back(entry_inline(*entry));
  std::string braces;
  if (items.empty()) {
    braces = "{}";
  } else if (entries.empty()) {
    braces = "{ " + items.front() + " }";
  } else {
    braces = std::string(text.substr(table->open, entries.front().begin - table->open));
    for (std::size_t i = 0; i < items.size(); ++i) {
      braces += items[i];
      if (i + 1 < items.size()) braces += separators[i];
    }
    braces += text.substr(entries.back().end, table->close + 1 - entries.back().end);
  }
  std::string out(text.substr(0, table->open));
  out += braces;
  out += text.substr(table->close + 1);
  return out;
}

// `mcp_servers` as a standard table (or missing): the entry's own tables and
// any pair that defines part of it are cut out; a new entry takes the place of
// the first table cut out, else goes to the end.
std::expected<std::optional<std::string>, CodexEditError> edit_standard(std::string_view text,
                                                                        const std::vector<Statement>& statements,
                                                                        const std::optional<CodexEntry>& entry,
                                                                        bool servers_exist) {
  std::vector<Span> cuts;
  // Blank lines between two cut pieces go with them.
  auto cut = [&](Span span) {
    if (!cuts.empty() && text.substr(cuts.back().end, span.begin - cuts.back().end).find_first_not_of(" \t\r\n") ==
                             std::string_view::npos) {
      cuts.back().end = span.end;
    } else {
      cuts.push_back(span);
    }
  };
  std::optional<std::size_t> first_block;
  std::optional<Span> block;
  KeyPath table;
  for (const auto& statement : statements) {
    if (statement.kind != Statement::Kind::key_value) {
      if (block) cut(*std::exchange(block, std::nullopt));
      table = statement.key;
      if (starts_with(table, {kServers, kName})) {
        block = Span{statement.begin, statement.end};
        if (!first_block) first_block = statement.begin;
      }
      continue;
    }
    if (block) {
      block->end = statement.end;  // comments between its pairs go with the table
      continue;
    }
    KeyPath full = table;
    full.insert(full.end(), statement.key.begin(), statement.key.end());
    if (starts_with(full, {kServers, kName})) cut(Span{statement.begin, statement.end});
  }
  if (block) cut(*block);
  if (!entry && cuts.empty()) return std::nullopt;

  std::string out;
  std::size_t copied = 0;
  for (const auto& cut : cuts) {
    out += text.substr(copied, cut.begin - copied);
    if (entry && first_block == cut.begin) out += entry_block(*entry);
    copied = cut.end;
  }
  out += text.substr(copied);
  if (entry && !first_block) {
    out = with_blank_line(std::move(out));
    if (!servers_exist) out += "[mcp_servers]\n\n";
    out += entry_block(*entry);
  }
  return out;
}

// Whether `edited` means `before` with only the entry changed.
bool means_the_change(const toml::table& before, std::string_view edited, const std::optional<CodexEntry>& entry) {
  auto after = parse(edited);
  if (!after) return false;
  toml::table expected = before;
  if (!expected.contains(kServers)) expected.insert(kServers, toml::table{});
  auto* servers = expected.get_as<toml::table>(kServers);
  if (!servers) return false;
  if (entry) {
    servers->insert_or_assign(kName, entry_table(*entry));
  } else {
    servers->erase(kName);
  }
  // A table that only the entry's own headers made goes with them.
  if (servers->empty() && !after->contains(kServers)) after->insert(kServers, toml::table{});
  return expected == *after;
}

}  // namespace

std::expected<std::optional<std::string>, CodexEditError> edit_codex_entry(std::string_view text,
                                                                           const std::optional<CodexEntry>& entry) {
  auto before = parse(text);
  if (!before) return std::unexpected(CodexEditError::invalid_toml);
  const toml::node* servers = before->get(kServers);
  if (servers && !servers->is_table()) return std::unexpected(CodexEditError::servers_not_table);
  if (!servers && !entry) return std::nullopt;

  auto statements = toml_text::statements(text);
  if (!statements) return std::unexpected(CodexEditError::invalid_toml);
  const bool is_inline = servers && servers->as_table()->is_inline();
  auto edited =
      is_inline ? edit_inline(text, *statements, entry) : edit_standard(text, *statements, entry, servers != nullptr);
  if (!edited || !*edited) return edited;
  // Text this editor could not follow is never written.
  if (!means_the_change(*before, **edited, entry)) return std::unexpected(CodexEditError::invalid_toml);
  return edited;
}

}  // namespace desktop_mcp::install
