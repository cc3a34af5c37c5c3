// The Codex entry editor: only the "ostrelin" entry changes; the rest of the
// file keeps every byte.
#include <gtest/gtest.h>

#include "desktop-mcp/install/codex_entry.hpp"

namespace desktop_mcp::install {
namespace {

// The URL and Authorization value are written verbatim in the expected texts below.
// tool_timeout_sec = 200 appears there too, although it is not part of the entry.
const CodexEntry kEntry{"http://127.0.0.1:4100/mcp", "Bearer t0k"};

// The table form: the entry's own table, a blank line, then a headers sub-table, ending with a
// newline. It is used wherever the servers table is not inline.
constexpr const char* kBlock =
    "[mcp_servers.ostrelin]\n"
    "url = \"http://127.0.0.1:4100/mcp\"\n"
    "tool_timeout_sec = 200\n"
    "\n"
    "[mcp_servers.ostrelin.http_headers]\n"
    "Authorization = \"Bearer t0k\"\n";

// The inline form, with no newline, is spliced inside the braces of an inline mcp_servers table.
constexpr const char* kInline =
    "ostrelin = { url = \"http://127.0.0.1:4100/mcp\", tool_timeout_sec = 200, http_headers = { Authorization = "
    "\"Bearer t0k\" } }";

struct Case {
  const char* name;
  std::string before;
  std::string after;
};

TEST(CodexEntry, WritingReplacesOnlyTheEntry) {
  const std::string block = kBlock;
  // Decoys the editor must see through by parsing rather than matching text. A multi-line string
  // holds the entry's header, and an array holds "]" inside a string and a comment. All of it must
  // survive unchanged, with the new block appended after it.
  const std::string other_tables =
      "# Codex settings\n"
      "model = \"o3\"  # chosen by hand\n"
      "notes = \"\"\"\n[mcp_servers.ostrelin]\nurl = 'not a table'\n\"\"\"\n"
      "paths = [\n  \"a]\", # a comment with ] and \"\n  'b',\n]\n"
      "\n"
      "[mcp_servers.docs]\n"
      "command = 'docs-server'\n"
      "args = [\"--port\", \"9\"]\n";
  // Worked outcomes: an empty file gains "[mcp_servers]" and a blank line before the block. Text
  // lacking a final newline gets one first. A replaced entry loses its extra keys, its header X
  // and the comment inside it, but keeps the comment above its header. In the CRLF case the new
  // block uses LF lines while the rest keeps CRLF. Dotted-key and inline entries are removed and
  // the new entry is placed last.
  const Case cases[] = {
      {"empty file", "", "[mcp_servers]\n\n" + block},
      {"no servers yet", "model = \"o3\"", "model = \"o3\"\n\n[mcp_servers]\n\n" + block},
      {"appended after other servers", other_tables, other_tables + "\n" + block},
      {"earlier entry replaced in place, its extra key lost",
       "a = 1\n\n# ours\n[mcp_servers.ostrelin]\nurl = \"http://old\"\n# kept with it\nstartup_timeout_sec = 30\n\n"
       "[mcp_servers.ostrelin.http_headers]\nAuthorization = \"Bearer old\"\nX = \"y\"\n\n[mcp_servers.docs]\nc = 1\n",
       "a = 1\n\n# ours\n" + block + "\n[mcp_servers.docs]\nc = 1\n"},
      {"quoted header, CRLF lines", "[mcp_servers]\r\n[ mcp_servers . \"ostrelin\" ]\r\nurl = 'x'\r\n[z]\r\nq = 1\r\n",
       "[mcp_servers]\r\n" + block + "[z]\r\nq = 1\r\n"},
      {"entry as dotted keys under the servers table",
       "[mcp_servers]\nother.url = \"u\"\nostrelin.url = \"old\"\nostrelin.http_headers.A = \"b\"\n",
       "[mcp_servers]\nother.url = \"u\"\n\n" + block},
      {"entry as an inline value of a top-level dotted key",
       "mcp_servers.ostrelin = { url = \"old\" }\nmcp_servers.other.url = \"u\"\n",
       "mcp_servers.other.url = \"u\"\n\n" + block},
      {"inline servers table keeps its other entries",
       "mcp_servers = { docs = { command = \"d\" }, ostrelin = { url = \"old\" }, more = { a = 1 } }  # inline\n[t]\n",
       "mcp_servers = { docs = { command = \"d\" }, more = { a = 1 }, " + std::string(kInline) + " }  # inline\n[t]\n"},
      {"empty inline servers table", "mcp_servers = {}\n", "mcp_servers = { " + std::string(kInline) + " }\n"},
  };
  // The outer result is a refusal when empty. The inner optional is empty when there is nothing to
  // write, so a write must always produce text.
  for (const auto& c : cases) {
    auto edited = edit_codex_entry(c.before, kEntry);
    ASSERT_TRUE(edited.has_value()) << c.name;
    ASSERT_TRUE(edited->has_value()) << c.name;
    EXPECT_EQ(**edited, c.after) << c.name;
  }
}

// Removal takes the entry's table and its headers sub-table but keeps the blank line and comment
// that follow. A servers table that exists only through the entry's header disappears with it,
// leaving "".
TEST(CodexEntry, RemovingCutsOnlyTheEntry) {
  const Case cases[] = {
      {"own tables",
       "x = 1\n[mcp_servers]\n[mcp_servers.ostrelin]\nurl = \"u\"\n[mcp_servers.ostrelin.http_headers]\n"
       "A = \"b\"\n\n# next\n[y]\n",
       "x = 1\n[mcp_servers]\n\n# next\n[y]\n"},
      {"servers table only made by the entry", "[mcp_servers.ostrelin]\nurl = \"u\"\n", ""},
      {"inline first entry", "mcp_servers = { ostrelin = { url = \"u\" }, docs = {} }\n",
       "mcp_servers = { docs = {} }\n"},
      {"inline only entry", "mcp_servers = { ostrelin = { url = \"u\" } }\n", "mcp_servers = {}\n"},
  };
  for (const auto& c : cases) {
    auto edited = edit_codex_entry(c.before, std::nullopt);
    ASSERT_TRUE(edited.has_value()) << c.name;
    ASSERT_TRUE(edited->has_value()) << c.name;
    EXPECT_EQ(**edited, c.after) << c.name;
  }
}

// Even on an empty file, no entry means an empty inner optional, so the caller leaves the file
// untouched.
TEST(CodexEntry, RemovingWithoutAnEntryWritesNothing) {
  for (const char* text : {"", "a = 1\n", "[mcp_servers]\n[mcp_servers.docs]\nc = 1\n", "mcp_servers = { d = 1 }\n"}) {
    auto edited = edit_codex_entry(text, std::nullopt);
    ASSERT_TRUE(edited.has_value()) << text;
    EXPECT_FALSE(edited->has_value()) << text;
  }
}

// A non-table value or an array of tables is refused as servers_not_table, while an unclosed
// header or a repeated key is refused as invalid_toml. Both writing and removing refuse alike.
TEST(CodexEntry, RefusesDocumentsItMustNotRewrite) {
  const std::pair<const char*, CodexEditError> cases[] = {
      {"mcp_servers = \"x\"\n", CodexEditError::servers_not_table},
      {"mcp_servers = [1, 2]\n", CodexEditError::servers_not_table},
      {"[[mcp_servers]]\nname = \"a\"\n", CodexEditError::servers_not_table},
      {"[mcp_servers\nurl = 1\n", CodexEditError::invalid_toml},
      {"a = 1\na = 2\n", CodexEditError::invalid_toml},
  };
  for (const auto& [text, error] : cases) {
    for (const auto& entry : {std::optional<CodexEntry>(kEntry), std::optional<CodexEntry>()}) {
      auto edited = edit_codex_entry(text, entry);
      ASSERT_FALSE(edited.has_value()) << text;
      EXPECT_EQ(edited.error(), error) << text;
    }
  }
}

}  // namespace
}  // namespace desktop_mcp::install
