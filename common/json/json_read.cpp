/*
 * Turns JSON values into typed results, or into detail texts that describe what was found and what
 * was expected, and turns nlohmann parse exceptions into texts with a line and column. Each reader
 * checks the kind of the value first and its range second, building its error through invalid_type
 * or invalid_value, which both describe the found value with describe. A list read stops at the
 * first element that fails.
 */
#include "common/json/json_read.hpp"

#include <fmt/format.h>
#include <charconv>
#include <cmath>
#include <limits>

namespace common::json {

std::string format_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buffer[512];
  // Fixed notation without a precision gives the shortest digits that read back as the same
  // double; 512 bytes are more than the fixed text of any finite double needs.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text(buffer, ec == std::errc{} ? end : buffer);
  // Whole numbers get a fraction part, so the double 4.0 is told apart from the integer 4 in a
  // detail text.
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string describe_string(std::string_view text) {
  std::string out = "string \"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>() ? "true" : "false");
    // Signed and unsigned integers are separate kinds in nlohmann and each is read with its own
    // type, so 2^64-1 is not shown as -1.
    case Json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", format_float(value.get<double>()));
    case Json::value_t::string: return describe_string(value.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    case Json::value_t::discarded: return "discarded";
  }
  return "unknown";
}

std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }

std::string invalid_type(const Json& found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(found), expected);
}

std::string invalid_value(const Json& found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe(found), expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}

// Zero, one and two names read as phrases; three or more are listed, as in one of `a`, `b`, `c`.
std::string expected_one_of(std::span<const std::string_view> allowed) {
  switch (allowed.size()) {
    case 0: return "there are no variants";
    case 1: return fmt::format("`{}`", allowed[0]);
    case 2: return fmt::format("`{}` or `{}`", allowed[0], allowed[1]);
    default: {
      std::string out = "one of ";
      for (std::size_t i = 0; i < allowed.size(); ++i) {
        if (i) out += ", ";
        out += fmt::format("`{}`", allowed[i]);
      }
      return out;
    }
  }
}

std::string unknown_variant(std::string_view text, std::span<const std::string_view> allowed) {
  return fmt::format("unknown variant `{}`, expected {}", text, expected_one_of(allowed));
}

// nlohmann counts both signed and unsigned integers as number_integer, floats not.
bool is_integer(const Json& value) { return value.is_number_integer(); }

Read<std::string> read_string(const Json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

Read<std::optional<std::string>> read_optional_string(const Json& value) {
  // Null is read as absent; any other non-string is refused with the same text as read_string.
  if (value.is_null()) return std::optional<std::string>{};
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return std::optional<std::string>{value.get<std::string>()};
}

Read<bool> read_bool(const Json& value) {
  if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

namespace {
// Parsed non-negative integers are stored as unsigned and negative ones as signed, so both
// branches are needed: for u16, 70000 and -1 give invalid value, while 1.0 or a string gives
// invalid type.
template <class T>
Read<T> read_unsigned(const Json& value, std::string_view name) {
  if (value.is_number_unsigned()) {
    auto v = value.get<std::uint64_t>();
    if (v > std::numeric_limits<T>::max()) return std::unexpected(invalid_value(value, name));
    return static_cast<T>(v);
  }
  if (value.is_number_integer()) {
    auto v = value.get<std::int64_t>();
    if (v < 0 || static_cast<std::uint64_t>(v) > std::numeric_limits<T>::max())
      return std::unexpected(invalid_value(value, name));
    return static_cast<T>(v);
  }
  return std::unexpected(invalid_type(value, name));
}
}  // namespace

Read<std::uint64_t> read_u64(const Json& value) { return read_unsigned<std::uint64_t>(value, "u64"); }
Read<std::uint16_t> read_u16(const Json& value) { return read_unsigned<std::uint16_t>(value, "u16"); }

Read<std::vector<std::string>> read_string_list(const Json& value) {
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const auto& element : value) {
    auto text = read_string(element);
    // The first element that is not a string ends the read with that element's text, which does
    // not name its index.
    if (!text) return std::unexpected(text.error());
    out.push_back(std::move(*text));
  }
  return out;
}

}  // namespace common::json

namespace common::json {

Read<Json> parse_text(std::string_view text) {
  try {
    return Json::parse(text);
  } catch (const Json::parse_error& e) {
    // The reason is the part of the library's text after its position prefix.
    std::string reason = e.what();
    if (auto colon = reason.find(": "); colon != std::string::npos) reason = reason.substr(colon + 2);
    std::size_t end = std::min<std::size_t>(e.byte == 0 ? 0 : e.byte - 1, text.size());
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < end; ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return std::unexpected(fmt::format("{} at line {} column {}", reason, line, column));
  } catch (const Json::exception& e) {
    // A number too large for any of the reader's number types: the library's
    // text without its identifier ("number overflow parsing '1e999'").
    std::string reason = e.what();
    if (auto bracket = reason.find("] "); bracket != std::string::npos) reason = reason.substr(bracket + 2);
    return std::unexpected(reason);
  }
}

}  // namespace common::json
