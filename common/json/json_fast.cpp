/*
 * Reads JSON by feeding Boost.JSON's event parser into a handler that assembles an nlohmann value,
 * and writes compact JSON by walking a value and escaping strings itself. The handler keeps a
 * stack of open containers and the pending key of each open object, so each finished value lands
 * in the innermost container or, with none open, becomes the result. Texts Boost refuses for an
 * overlong exponent fall back to parse_limited, and the writer hands invalid UTF-8 and every
 * non-string scalar to write_compact.
 */
#include "common/json/json_fast.hpp"

#include <charconv>
#include <cmath>
#include <vector>

#include <fmt/format.h>
#include <boost/json/basic_parser_impl.hpp>

#include "common/json/json_write.hpp"
#include "common/utf8.hpp"

namespace common::json {

namespace {

namespace bj = boost::json;
using nlohmann::json;

// Builds an nlohmann value from the parser's events.
class Builder {
 public:
  // The parser takes these limits from its handler; the largest size_t leaves object, array, key
  // and string sizes unbounded, so only the depth option set in parse_fast restricts the input.
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  json result;

  bool on_document_begin(bj::error_code&) { return true; }
  bool on_document_end(bj::error_code&) { return true; }
  // Each object gets its own key slot, popped again at its end, so keys_ stays in step with the
  // objects on open_ while arrays push no slot.
  bool on_object_begin(bj::error_code&) {
    open_.push_back(json::object());
    keys_.emplace_back();
    return true;
  }
  bool on_object_end(std::size_t, bj::error_code&) {
    keys_.pop_back();
    return close();
  }
  bool on_array_begin(bj::error_code&) {
    open_.push_back(json::array());
    return true;
  }
  bool on_array_end(std::size_t, bj::error_code&) { return close(); }
  bool on_key_part(bj::string_view part, std::size_t, bj::error_code&) { return append(part); }
  // A key may arrive in parts; the last part completes text_, which is moved into the object's
  // slot and left empty for the next string.
  bool on_key(bj::string_view part, std::size_t, bj::error_code&) {
    append(part);
    keys_.back() = std::exchange(text_, {});
    return true;
  }
  bool on_string_part(bj::string_view part, std::size_t, bj::error_code&) { return append(part); }
  bool on_string(bj::string_view part, std::size_t, bj::error_code&) {
    append(part);
    return put(json(std::exchange(text_, {})));
  }
  bool on_number_part(bj::string_view part, bj::error_code&) {
    number_.append(part.data(), part.size());
    return true;
  }
  bool on_int64(std::int64_t value, bj::string_view, bj::error_code&) {
    number_.clear();
    return put(json(value));
  }
  bool on_uint64(std::uint64_t value, bj::string_view, bj::error_code&) {
    number_.clear();
    return put(json(value));
  }
  bool on_double(double value, bj::string_view part, bj::error_code& error) {
    // Read the digits again: from_chars gives the correctly rounded double.
    number_.append(part.data(), part.size());
    // When the digits are out of range, from_chars leaves value as the parser gave it, and the
    // finiteness check below judges that value.
    std::from_chars(number_.data(), number_.data() + number_.size(), value);
    number_.clear();
    // A number beyond the double range (1e400) has no value to pass on; one
    // below it rounds to zero like everywhere else.
    if (!std::isfinite(value)) {
      error = bj::error::exponent_overflow;
      return false;
    }
    return put(json(value));
  }
  bool on_bool(bool value, bj::error_code&) { return put(json(value)); }
  bool on_null(bj::error_code&) { return put(json(nullptr)); }
  bool on_comment_part(bj::string_view, bj::error_code&) { return true; }
  bool on_comment(bj::string_view, bj::error_code&) { return true; }

 private:
  bool append(bj::string_view part) {
    text_.append(part.data(), part.size());
    return true;
  }
  // Assigning through the key replaces an earlier member of the same name, so the last of repeated
  // keys wins.
  bool put(json value) {
    if (open_.empty()) {
      result = std::move(value);
    } else if (open_.back().is_array()) {
      open_.back().push_back(std::move(value));
    } else {
      open_.back()[keys_.back()] = std::move(value);
    }
    return true;
  }
  bool close() {
    json done = std::move(open_.back());
    open_.pop_back();
    return put(std::move(done));
  }

  std::vector<json> open_;         // containers being filled, innermost last
  std::vector<std::string> keys_;  // the pending key of each open object
  std::string text_;               // the string or key being read
  std::string number_;             // the number being read
};

// Only the four characters JSON counts as white space; anything else after the value is extra
// data.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void write_string(const std::string& text, std::string& out) {
  if (!text::is_valid_utf8(text)) {
    out += write_compact(json(text));  // the replacement character for bad bytes, as everywhere else
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  // run marks where the bytes not yet copied begin: for a"b the a is copied when the quote is met,
  // run moves past the quote, and b is copied after the loop. Bytes from 0x80 up and 0x7f pass
  // through unescaped.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(text, run, std::string::npos);
  out.push_back('"');
}

void write_value(const json& value, std::string& out) {
  switch (value.type()) {
    case json::value_t::object: {
      out.push_back('{');
      bool first = true;
      // nlohmann::json objects iterate in key order, so members come out in the same order
      // write_compact uses.
      for (const auto& [key, member] : value.items()) {
        if (!first) out.push_back(',');
        first = false;
        write_string(key, out);
        out.push_back(':');
        write_value(member, out);
      }
      out.push_back('}');
      return;
    }
    case json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : value) {
        if (!first) out.push_back(',');
        first = false;
        write_value(element, out);
      }
      out.push_back(']');
      return;
    }
    case json::value_t::string: write_string(value.get_ref<const std::string&>(), out); return;
    default:  // numbers, literals, binary: short, written by the library
      out += write_compact(value);
      return;
  }
}

}  // namespace

std::expected<nlohmann::json, std::string> parse_fast(std::string_view text) {
  bj::parse_options options;
  options.max_depth = kMaxJsonDepth;
  bj::basic_parser<Builder> parser(options);
  bj::error_code error;
  // With more set to false the text counts as complete; the count returned is how far the parser
  // got, also used as the error's byte offset.
  std::size_t used = parser.write_some(false, text.data(), text.size(), error);
  if (!error) {
    while (used < text.size() && is_space(text[used])) ++used;
    if (used < text.size()) error = bj::error::extra_data;
  }
  // Both Boost's own refusal and the Builder's refusal of a non-finite double arrive here; only a
  // value that parse_limited accepts replaces the error.
  if (error == bj::error::exponent_overflow) {
    // Boost refuses exponents too long for its counter, where the value is
    // still a plain zero (1e-99999999999999999999, 0e99999999999999999999):
    // such rare texts are read the slow way, as everywhere else.
    if (auto value = parse_limited(text)) return std::move(*value);
  }
  if (error) return std::unexpected(fmt::format("{} at byte {}", error.message(), used));
  return std::move(parser.handler().result);
}

std::string write_compact_fast(const nlohmann::json& value) {
  std::string out;
  write_value(value, out);
  return out;
}

}  // namespace common::json
