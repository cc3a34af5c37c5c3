/*
 * Finds a chunked body's end with a byte-driven state machine. feed dispatches on step_: hex
 * digits accumulate in size_, size_line_step checks the rest of each size line, data steps skip
 * size_ bytes at once, and trailer steps read lines until an empty one. broken_ sticks: once it is
 * set, every later feed answers none. Once done, feed answers 0.
 */
#include "runtime-engine/proxy/chunked_body.hpp"

#include <algorithm>
#include <limits>

namespace runtime_engine::proxy {

namespace {

// Any other byte is none, so the size ends at the first byte that is not hexadecimal.
std::optional<std::uint64_t> hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A byte of a token (RFC 9110, section 5.6.2).
bool is_token(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A byte that may stand for itself inside a quoted string: white space, the
// visible characters but the quote and the backslash, and bytes of 0x80 on.
bool is_quoted_text(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Bytes from 0x80 up pass as well. Control bytes other than tab, and DEL, do not.
  return is_blank(c) || (u >= 0x21 && u != '"' && u != '\\' && u != 0x7F);
}

// What may follow a backslash inside a quoted string.
bool is_quotable(char c) { return is_blank(c) || static_cast<unsigned char>(c) >= 0x21; }

}  // namespace

// This function is called only from feed's default branch, that is, for the steps from after_size
// through size_lf.
std::optional<ChunkedBodyEnd::Step> ChunkedBodyEnd::size_line_step(char c) const {
  // chunk-size [ chunk-ext ] CRLF, with chunk-ext =
  // *( BWS ";" BWS name [ BWS "=" BWS ( token / quoted-string ) ] ); white
  // space before the CR is let through, as no reader takes the size otherwise.
  const auto after_value = [&]() -> std::optional<Step> {
    // For example, "1a ;x=y\r" runs through after_size, the extension steps, after_size again and
    // size_lf.
    if (is_blank(c)) return Step::after_size;
    if (c == ';') return Step::extension_name_start;
    if (c == '\r') return Step::size_lf;
    return std::nullopt;
  };
  switch (step_) {
    case Step::after_size: return after_value();
    case Step::extension_name_start:
      if (is_blank(c)) return Step::extension_name_start;
      if (is_token(c)) return Step::extension_name;
      return std::nullopt;
    case Step::extension_name:
      if (is_token(c)) return Step::extension_name;
      if (is_blank(c)) return Step::after_extension_name;
      if (c == '=') return Step::extension_value_start;
      return after_value();
    case Step::after_extension_name:
      if (c == '=') return Step::extension_value_start;
      return after_value();
    case Step::extension_value_start:
      if (is_blank(c)) return Step::extension_value_start;
      if (c == '"') return Step::quoted_value;
      if (is_token(c)) return Step::token_value;
      return std::nullopt;
    case Step::token_value:
      if (is_token(c)) return Step::token_value;
      return after_value();
    case Step::quoted_value:
      // The closing quote returns to after_size, so a blank, another ";" or the CR may follow.
      if (c == '"') return Step::after_size;
      if (c == '\\') return Step::quoted_pair;
      if (is_quoted_text(c)) return Step::quoted_value;
      return std::nullopt;
    case Step::quoted_pair:
      if (is_quotable(c)) return Step::quoted_value;
      return std::nullopt;
    case Step::size_lf:
      // A size of zero is the last chunk, so the trailer follows. Any other size leads to data,
      // which counts size_ down.
      if (c == '\n') return size_ == 0 ? Step::trailer_start : Step::data;
      return std::nullopt;
    // data, data_cr, data_lf and the trailer steps are handled in feed itself, so they never reach
    // this switch.
    default: return std::nullopt;
  }
}

std::optional<std::size_t> ChunkedBodyEnd::feed(std::string_view bytes) {
  if (step_ == Step::done) return 0;
  std::size_t at = 0;
  // The loop ends either at the end of the input or at a break; both leave it with none unless the
  // end was reached.
  while (!broken_ && at < bytes.size()) {
    const char c = bytes[at];
    // Each line of the framing ends with CR LF; a lone CR or LF breaks it.
    const auto expect = [&](char wanted, Step next) {
      broken_ = c != wanted;
      if (broken_) return false;
      ++at;
      step_ = next;
      return true;
    };
    switch (step_) {
      case Step::size:
        if (auto digit = hex_value(c)) {
          // Above max >> 4, multiplying by 16 would overflow. Leading zeros keep size_ small, so
          // "00000000000000001" is accepted.
          if (size_ > (std::numeric_limits<std::uint64_t>::max() >> 4)) {
            broken_ = true;
            break;
          }
          size_ = size_ * 16 + *digit;
          any_digit_ = true;
          ++at;
        } else if (!any_digit_) {
          broken_ = true;
        } else {
          step_ = Step::after_size;
        }
        break;
      case Step::data: {
        // Takes whatever part of the chunk this input holds. A chunk larger than the input leaves
        // size_ above zero for the next call.
        const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(size_, bytes.size() - at));
        at += taken;
        size_ -= taken;
        if (size_ == 0) step_ = Step::data_cr;
        break;
      }
      case Step::data_cr: expect('\r', Step::data_lf); break;
      case Step::data_lf:
        // size_ is already 0 here after the data, so only any_digit_ needs resetting.
        if (expect('\n', Step::size)) any_digit_ = false;
        break;
      case Step::trailer_start:
        // A CR at a line's start is the empty line that ends the trailer. Any other byte is left
        // unconsumed for trailer_line.
        if (c == '\r') {
          ++at;
          step_ = Step::last_lf;
        } else {
          step_ = Step::trailer_line;
        }
        break;
      case Step::trailer_line:
        // A lone LF in a trailer line breaks it; the field's content is not otherwise checked.
        if (c == '\n') {
          broken_ = true;
          break;
        }
        ++at;
        if (c == '\r') step_ = Step::trailer_lf;
        break;
      case Step::trailer_lf: expect('\n', Step::trailer_start); break;
      case Step::last_lf: expect('\n', Step::done); break;
      case Step::done: break;
      default:
        if (auto next = size_line_step(c)) {
          step_ = *next;
          ++at;
        } else {
          broken_ = true;
        }
        break;
    }
    // at counts this call's bytes up to and including the final LF; the bytes after it are the
    // next request's.
    if (step_ == Step::done) return at;
  }
  return std::nullopt;
}

}  // namespace runtime_engine::proxy
