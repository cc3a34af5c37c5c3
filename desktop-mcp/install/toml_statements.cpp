/*
 * Splits TOML text into statements with byte offsets by moving one Scanner position through it.
 * statements() reads each line as a header, a pair, or a blank or comment line, and records where
 * the statement begins and where its trailing comment and newline end. Values are skipped, not
 * decoded; only key pieces become strings. inline_table() starts a Scanner on a '{' and records
 * each entry's key and range, and basic_string() quotes a value for writing.
 */
#include "desktop-mcp/install/toml_statements.hpp"

#include <cstdint>
#include <optional>

#include <fmt/format.h>

namespace desktop_mcp::install::toml_text {

namespace {

using Fail = std::unexpected<std::string>;

// Only ASCII letters, digits, '_' and '-' form a bare key; key_piece stops at the first other
// byte, such as '.', '=' or a blank.
bool is_bare_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Encodes a code point in one to four bytes; 0xE9 is below 0x800, so it becomes 0xC0|3 = 0xC3,
// then 0x80|0x29 = 0xA9.
void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The failure of `read`, or success without its value.
template <class T>
std::expected<void, std::string> discard(std::expected<T, std::string> read) {
  if (!read) return std::unexpected(std::move(read.error()));
  return {};
}

// Holds a view of the text and a byte position; each method leaves the position just past what it
// read, so the caller's text must outlive the Scanner.
class Scanner {
 public:
  Scanner(std::string_view text, std::size_t at) : s_(text), p_(at) {}

  std::size_t at() const { return p_; }
  bool done() const { return p_ >= s_.size(); }
  char peek(std::size_t ahead = 0) const { return p_ + ahead < s_.size() ? s_[p_ + ahead] : '\0'; }
  bool looking_at(std::string_view token) const { return s_.substr(p_).starts_with(token); }
  void advance(std::size_t count) { p_ += count; }

  void skip_blanks() {
    while (!done() && (peek() == ' ' || peek() == '\t')) ++p_;
  }
  // Only CRLF or LF count; a lone CR is not a line end, so line_end fails on it.
  bool newline() {
    if (looking_at("\r\n")) {
      p_ += 2;
      return true;
    }
    if (peek() == '\n') {
      ++p_;
      return true;
    }
    return false;
  }
  // A comment up to (not including) its line's end.
  void comment() {
    if (peek() != '#') return;
    while (!done() && peek() != '\n' && !looking_at("\r\n")) ++p_;
  }
  // Blanks, newlines and comments, as arrays allow between values.
  void skip_space() {
    for (;;) {
      skip_blanks();
      if (peek() == '#') comment();
      // Ends on the first line holding something else, with the position on its first non-blank
      // byte.
      if (!newline()) return;
    }
  }
  // The rest of a statement's line: blanks, a comment, the newline.
  std::expected<void, std::string> line_end() {
    skip_blanks();
    comment();
    // The end of the text also ends a line, so a last statement without a newline is accepted.
    if (done() || newline()) return {};
    return Fail(fmt::format("unexpected text at byte {}", p_));
  }

  std::expected<KeyPath, std::string> key() {
    KeyPath path;
    for (;;) {
      skip_blanks();
      auto piece = key_piece();
      if (!piece) return Fail(std::move(piece.error()));
      path.push_back(std::move(*piece));
      skip_blanks();
      // Blanks may stand around the dots, so `a . "b"` gives {"a", "b"}; any other byte after a
      // piece ends the key.
      if (peek() != '.') return path;
      ++p_;
    }
  }

  // Skips one value of any kind.
  std::expected<void, std::string> value() {
    if (looking_at("\"\"\"")) return multi_line_string('"');
    if (looking_at("'''")) return multi_line_string('\'');
    if (peek() == '"') return discard(basic_string());
    if (peek() == '\'') return discard(literal_string());
    if (peek() == '[') return array();
    if (peek() == '{') return discard(inline_table());
    // Numbers, booleans and dates (a date and a time may be split by a space).
    std::size_t start = p_;
    // A bare scalar runs until the line ends, a comment starts, or a ',', ']' or '}' of an
    // enclosing array or inline table; for `port = 80  # x` the blanks before '#' are then
    // trimmed, so the value ends right after `80`.
    while (!done() && peek() != '\n' && peek() != '\r' && peek() != '#' && peek() != ',' && peek() != ']' &&
           peek() != '}')
      ++p_;
    while (p_ > start && (s_[p_ - 1] == ' ' || s_[p_ - 1] == '\t')) --p_;
    if (p_ == start) return Fail(fmt::format("missing value at byte {}", start));
    return {};
  }

  std::expected<InlineTable, std::string> inline_table() {
    InlineTable table;
    table.open = p_++;
    for (;;) {
      skip_space();
      if (done()) return Fail("unterminated inline table");
      if (peek() == '}') {
        table.close = p_++;
        return table;
      }
      // Commas are passed on their own, so no entry's range includes one; the text between one
      // entry's end and the next one's begin is their separator.
      if (peek() == ',') {
        ++p_;
        continue;
      }
      InlineEntry entry;
      entry.begin = p_;
      auto key_path = key();
      if (!key_path) return Fail(std::move(key_path.error()));
      skip_blanks();
      if (peek() != '=') return Fail(fmt::format("expected '=' at byte {}", p_));
      ++p_;
      skip_blanks();
      if (auto skipped = value(); !skipped) return Fail(std::move(skipped.error()));
      entry.key = std::move(*key_path);
      entry.end = p_;
      table.entries.push_back(std::move(entry));
    }
  }

 private:
  std::expected<std::string, std::string> key_piece() {
    // A quoted piece comes back unquoted and decoded; a bare piece is taken as written and must
    // not be empty.
    if (peek() == '"') return basic_string();
    if (peek() == '\'') return literal_string();
    std::size_t start = p_;
    while (!done() && is_bare_key_char(peek())) ++p_;
    if (p_ == start) return Fail(fmt::format("expected a key at byte {}", start));
    return std::string(s_.substr(start, p_ - start));
  }

  std::expected<std::string, std::string> basic_string() {
    std::string out;
    ++p_;
    for (;;) {
      if (done() || peek() == '\n') return Fail("unterminated string");
      char c = s_[p_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      auto escaped = escape(out);
      if (!escaped) return Fail(std::move(escaped.error()));
    }
  }

  // One escape after its backslash, appended to `out`.
  std::expected<void, std::string> escape(std::string& out) {
    char c = peek();
    ++p_;
    switch (c) {
      case 'b': out += '\b'; return {};
      case 't': out += '\t'; return {};
      case 'n': out += '\n'; return {};
      case 'f': out += '\f'; return {};
      case 'r': out += '\r'; return {};
      case 'e': out += '\x1B'; return {};
      case '"': out += '"'; return {};
      case '\\': out += '\\'; return {};
      case 'x': return hex_escape(out, 2);
      case 'u': return hex_escape(out, 4);
      case 'U': return hex_escape(out, 8);
      default: return Fail(fmt::format("invalid escape at byte {}", p_ - 1));
    }
  }

  std::expected<void, std::string> hex_escape(std::string& out, std::size_t digits) {
    if (p_ + digits > s_.size()) return Fail("short escape");
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      char c = s_[p_ + i];
      std::uint32_t digit;
      if (c >= '0' && c <= '9')
        digit = static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        digit = static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        digit = static_cast<std::uint32_t>(c - 'A' + 10);
      else
        return Fail("invalid escape digit");
      code = code * 16 + digit;
    }
    p_ += digits;
    append_utf8(out, code);
    return {};
  }

  std::expected<std::string, std::string> literal_string() {
    std::size_t start = ++p_;
    while (!done() && peek() != '\'' && peek() != '\n') ++p_;
    if (peek() != '\'') return Fail("unterminated literal string");
    return std::string(s_.substr(start, p_++ - start));
  }

  // """...""" or '''...''': the closing quotes may be followed by up to two
  // more quotes that belong to the content.
  std::expected<void, std::string> multi_line_string(char quote) {
    p_ += 3;
    const std::string closing(3, quote);
    for (;;) {
      if (done()) return Fail("unterminated multi-line string");
      // In the basic form a backslash takes the next byte with it, so an escaped quote cannot
      // begin the closing run.
      if (quote == '"' && peek() == '\\') {
        p_ += 2;
        continue;
      }
      if (looking_at(closing)) {
        // For content ending in quotes, as in `'''x''''`, the whole run of four is passed: the
        // first is content, the last three close.
        std::size_t run = 0;
        while (peek(run) == quote && run < 5) ++run;
        p_ += run;
        return {};
      }
      ++p_;
    }
  }

  // Commas and the blanks, newlines and comments between elements are passed; each element goes
  // through value(), so nested arrays and tables recurse.
  std::expected<void, std::string> array() {
    ++p_;
    for (;;) {
      skip_space();
      if (done()) return Fail("unterminated array");
      if (peek() == ']') {
        ++p_;
        return {};
      }
      if (peek() == ',') {
        ++p_;
        continue;
      }
      if (auto skipped = value(); !skipped) return skipped;
    }
  }

  std::string_view s_;
  std::size_t p_;
};

}  // namespace

std::expected<std::vector<Statement>, std::string> statements(std::string_view text) {
  std::vector<Statement> out;
  // A UTF-8 byte order mark is passed, so the first statement begins at byte 3.
  Scanner scan(text, text.starts_with("\xEF\xBB\xBF") ? 3 : 0);
  while (!scan.done()) {
    Statement statement;
    // The begin is taken before leading blanks, so a range cut from the text also takes the line's
    // indentation; blank and comment lines drop this record.
    statement.begin = scan.at();
    scan.skip_blanks();
    if (scan.done()) break;
    if (scan.newline()) continue;
    if (scan.peek() == '#') {
      scan.comment();
      scan.newline();
      continue;
    }
    if (scan.peek() == '[') {
      // `[[` opens an array-of-tables header and must close with `]]`; as many brackets are passed
      // at the start.
      const bool array = scan.peek(1) == '[';
      statement.kind = array ? Statement::Kind::array_header : Statement::Kind::table_header;
      const std::string_view closing = array ? "]]" : "]";
      scan.advance(closing.size());
      auto key = scan.key();
      if (!key) return Fail(std::move(key.error()));
      statement.key = std::move(*key);
      scan.skip_blanks();
      if (!scan.looking_at(closing)) return Fail(fmt::format("expected '{}' at byte {}", closing, scan.at()));
      scan.advance(closing.size());
    } else {
      statement.kind = Statement::Kind::key_value;
      auto key = scan.key();
      if (!key) return Fail(std::move(key.error()));
      statement.key = std::move(*key);
      scan.skip_blanks();
      if (scan.peek() != '=') return Fail(fmt::format("expected '=' at byte {}", scan.at()));
      scan.advance(1);
      scan.skip_blanks();
      // The value range starts after the blanks following '=' and ends before the blanks and
      // comment after the value.
      statement.value_begin = scan.at();
      if (auto skipped = scan.value(); !skipped) return Fail(std::move(skipped.error()));
      statement.value_end = scan.at();
    }
    if (auto ended = scan.line_end(); !ended) return Fail(std::move(ended.error()));
    // The end lies past the newline, so removing [begin, end) removes whole lines.
    statement.end = scan.at();
    out.push_back(std::move(statement));
  }
  return out;
}

std::expected<InlineTable, std::string> inline_table(std::string_view text, std::size_t at) {
  Scanner scan(text, at);
  // `at` must point at the '{', as a pair's value_begin does when its value is an inline table.
  if (scan.peek() != '{') return Fail("expected an inline table");
  return scan.inline_table();
}

std::string basic_string(std::string_view value) {
  std::string out = "\"";
  for (unsigned char c : value) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{:04X}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace desktop_mcp::install::toml_text
