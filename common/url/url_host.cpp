/*
 * Turns the host text buffered by the URL parser into its serialised form. parse_host takes one of
 * three paths. A bracketed IPv6 address is read into eight 16-bit pieces and written back as
 * compressed lower-case hex. A host of a non-special URL is checked for forbidden bytes and kept
 * with C0 percent-encoding. Any other host is percent-decoded, mapped to ASCII by domain_to_ascii
 * and checked for forbidden domain bytes; if its last label is numeric, it is read again as an
 * IPv4 address and printed as dotted decimal. A single ICU IDNA object is built on first use and
 * reused.
 */
#include "common/url/url_host.hpp"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "common/split.hpp"
#include "common/url/url_percent_encoding.hpp"

namespace common::url {
namespace {

using detail::is_ascii_hex_digit;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Assumes a hex digit; (c | 0x20) lower-cases ASCII letters, so 'F' gives 15. Callers check the
// digit first.
int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

bool is_forbidden_host_code_point(char c) {
  switch (c) {
    case '\0':
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|': return true;
    default: return false;
  }
}

// Adds '%', the C0 controls and DEL to the host set; applied to the ASCII result of
// domain_to_ascii.
bool is_forbidden_domain_code_point(char c) {
  auto byte = static_cast<unsigned char>(c);
  return is_forbidden_host_code_point(c) || byte <= 0x1f || c == '%' || byte == 0x7f;
}

std::vector<std::string_view> split_on_dots(std::string_view text) { return common::text::split(text, '.'); }

// One part of an IPv4 address in decimal, "0x" hexadecimal or "0" octal,
// saturated far above any valid value. None when it is not a number.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  // The prefix is removed before any digit is read, so "0x" alone yields 0, "0" alone stays
  // decimal, and "010" is octal 8.
  if (part.empty()) return std::nullopt;
  unsigned radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  // 2^40 times 16 still fits in 64 bits, so the multiply cannot overflow, and the cap is above
  // every limit that parse_ipv4 checks.
  constexpr std::uint64_t saturated = std::uint64_t{1} << 40;
  for (char c : part) {
    // Digits are checked per radix: "09" is rejected as octal.
    bool digit = radix == 16 ? is_ascii_hex_digit(c) : (is_ascii_digit(c) && unsigned(c - '0') < radix);
    if (!digit) return std::nullopt;
    value = std::min(saturated, value * radix + unsigned(hex_value(c)));
  }
  return value;
}

// Whether the last label makes the domain an IPv4 address to be parsed.
bool ends_in_a_number(std::string_view domain) {
  auto parts = split_on_dots(domain);
  // A single trailing dot is ignored, so "1.2.3.4." counts, unless it is the only label.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  // An all-digit label counts even if it will not parse; "09" makes the host an IPv4 address that
  // then fails.
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit)) return true;
  return parse_ipv4_number(last).has_value();
}

std::expected<std::string, ParseError> parse_ipv4(std::string_view domain) {
  auto parts = split_on_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  // "1..2" fails below, since an empty part is not a number.
  if (parts.size() > 4) return std::unexpected(ParseError::invalid_ipv4_address);
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number) return std::unexpected(ParseError::invalid_ipv4_address);
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::unexpected(ParseError::invalid_ipv4_address);
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size()))))
    return std::unexpected(ParseError::invalid_ipv4_address);
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return fmt::format("{}.{}.{}.{}", (address >> 24) & 0xff, (address >> 16) & 0xff, (address >> 8) & 0xff,
                     address & 0xff);
}

using Ipv6 = std::array<std::uint16_t, 8>;

// Pieces fill from the left. At "::", compress records an index, and at the end the pieces written
// from that index on are swapped to the tail of the array, leaving zeros between.
std::optional<Ipv6> parse_ipv6_pieces(std::string_view input) {
  Ipv6 address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
  auto at_end = [&] { return p >= input.size(); };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (!at_end()) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits per piece; a fifth falls to the final else and fails.
    while (length < 4 && !at_end() && is_ascii_hex_digit(at(p))) {
      value = value * 16 + unsigned(hex_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.' && !at_end()) {
      if (length == 0) return std::nullopt;
      p -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (!at_end()) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4)
            ++p;
          else
            return std::nullopt;
        }
        if (at_end() || !is_ascii_digit(at(p))) return std::nullopt;
        while (!at_end() && is_ascii_digit(at(p))) {
          unsigned number = unsigned(at(p) - '0');
          if (!ipv4_piece)
            ipv4_piece = number;
          else if (*ipv4_piece == 0)
            return std::nullopt;
          else
            ipv4_piece = *ipv4_piece * 10 + number;
          if (*ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        // Two numbers per piece, the first as the high byte.
        address[piece] = std::uint16_t(address[piece] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      // The IPv4 part consumed the rest of the input.
      break;
    } else if (at(p) == ':' && !at_end()) {
      ++p;
      if (at_end()) return std::nullopt;
    } else if (!at_end()) {
      return std::nullopt;
    }
    address[piece++] = std::uint16_t(value);
  }
  if (compress) {
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

// "[...]" with the first longest run of two or more zero pieces as "::".
std::string serialise_ipv6(const Ipv6& address) {
  std::optional<std::size_t> compress;
  // Starting best at 1 compresses only runs of two or more zeros, and '>' keeps the first of equal
  // runs. [1,0,0,2,0,0,0,3] gives "[1:0:0:2::3]".
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t run = 0;
    while (i + run < 8 && address[i + run] == 0) ++run;
    if (run > best) {
      best = run;
      compress = i;
    }
    i += run ? run : 1;
  }
  std::string out = "[";
  for (std::size_t i = 0; i < 8; ++i) {
    if (compress && i == *compress) {
      // At the start no colon has been written yet, so two are needed; elsewhere the previous
      // piece already added one.
      out += i == 0 ? "::" : ":";
      i += best - 1;
      continue;
    }
    out += fmt::format("{:x}", address[i]);
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// Forbidden host bytes fail, but '%' is allowed; the rest is encoded with the C0 control set.
std::expected<std::string, ParseError> parse_opaque_host(std::string_view input) {
  for (char c : input)
    if (is_forbidden_host_code_point(c)) return std::unexpected(ParseError::invalid_domain_character);
  std::string out;
  detail::append_percent_encoded(out, input, detail::EncodeSet::c0_control);
  return out;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// UTS #46 processing as the URL parser uses it: non-transitional, bidi and
// joiner checks on, STD3 rules, hyphen checks and DNS length checks off.
const UIDNA* uts46() {
  // Initialised once. If ICU fails to open it, the null result is kept, and every non-ASCII domain
  // then fails.
  static const UIDNA* idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* made = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status);
    return U_SUCCESS(status) ? made : nullptr;
  }();
  return idna;
}

}  // namespace

std::expected<std::string, ParseError> domain_to_ascii(std::string_view domain) {
  // ASCII domains are only lower-cased: labels such as "xn--a" or "-x" are
  // kept as written, as browsers do.
  if (is_ascii(domain)) {
    std::string lowered(domain);
    for (char& c : lowered)
      if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
    // An empty domain fails.
    if (lowered.empty()) return std::unexpected(ParseError::idna_error);
    return lowered;
  }
  const UIDNA* idna = uts46();
  if (!idna) return std::unexpected(ParseError::idna_error);
  // These error bits are masked out, so over-long names and hyphen placement do not reject a
  // domain; any other error bit does.
  constexpr std::uint32_t ignored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                    UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  std::string out(domain.size() * 4 + 64, '\0');
  // At most two calls: on overflow ICU reports the needed length, and the buffer is resized to
  // that length plus one before retrying.
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), int32_t(domain.size()), out.data(),
                                            int32_t(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(std::size_t(length) + 1, '\0');
      continue;
    }
    // A zero-length result also counts as an error.
    if (U_FAILURE(status) || (info.errors & ~ignored) != 0 || length == 0)
      return std::unexpected(ParseError::idna_error);
    out.resize(std::size_t(length));
    return out;
  }
  return std::unexpected(ParseError::idna_error);
}

namespace detail {

std::expected<std::string, ParseError> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    // "[" alone, or a missing closing ']', fails.
    if (input.size() < 2 || input.back() != ']') return std::unexpected(ParseError::invalid_ipv6_address);
    auto address = parse_ipv6_pieces(input.substr(1, input.size() - 2));
    if (!address) return std::unexpected(ParseError::invalid_ipv6_address);
    return serialise_ipv6(*address);
  }
  // Non-special URLs skip IDNA and the IPv4 check.
  if (is_opaque) return parse_opaque_host(input);
  auto ascii = domain_to_ascii(to_valid_utf8(percent_decode(input)));
  if (!ascii) return ascii;
  for (char c : *ascii)
    if (is_forbidden_domain_code_point(c)) return std::unexpected(ParseError::invalid_domain_character);
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace detail
}  // namespace common::url
