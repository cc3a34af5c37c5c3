// WHATWG URL parsing and serialisation, host parsing (IPv4 forms, bracketed
// IPv6, IDNA through ICU's UTS #46), percent-encoding sets and the
// application/x-www-form-urlencoded serialiser.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace common::url {

// Why an input is not a URL. `to_string` gives the English texts shown to
// users: "relative URL without a base", "empty host", "invalid port number",
// "invalid IPv4 address", "invalid IPv6 address", "invalid domain character",
// "invalid international domain name",
// "relative URL with a cannot-be-a-base base".
enum class ParseError {
  relative_url_without_base,
  empty_host,
  invalid_port,
  invalid_ipv4_address,
  invalid_ipv6_address,
  invalid_domain_character,
  idna_error,
  relative_url_with_cannot_be_a_base_base,
};
std::string_view to_string(ParseError error);

struct Url {
  std::string scheme;                   // lower-case, without the ':'
  std::string username;                 // percent-encoded as serialised
  std::string password;                 // percent-encoded as serialised
  std::optional<std::string> host;      // serialised host: domain, IPv4 dotted, "[v6]"; none for no host
  std::optional<std::uint16_t> port;    // none when absent or the scheme's default
  std::string path;                     // serialised path ("/a/b", or the opaque path)
  bool opaque_path = false;             // "mailto:x", "data:..." and the like
  std::optional<std::string> query;     // without the '?'
  std::optional<std::string> fragment;  // without the '#'

  // The whole URL serialised (the "href").
  std::string href() const;
  // The ASCII serialisation of the origin: "https://host:port", or "null".
  std::string origin() const;
  bool is_special() const;
  // The port, else the scheme's default port, else none.
  std::optional<std::uint16_t> port_or_known_default() const;
  // "host" or "host:port" as the Host header / URL's host property shows it.
  std::string host_and_port() const;
  // The host with IPv6 brackets removed, as a resolver needs it.
  std::string hostname() const;
  bool has_credentials() const { return !username.empty() || !password.empty(); }
};

// Parses `input` against an optional base URL (the WHATWG basic URL parser).
std::expected<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);

// The scheme's default port (http 80, https 443, ws 80, wss 443, ftp 21).
std::optional<std::uint16_t> default_port(std::string_view scheme);

// application/x-www-form-urlencoded serialisation of one name or value.
std::string form_urlencode(std::string_view text);
// Percent-encodes every byte outside the URL's component set (for a path
// segment or a query value built by hand).
std::string encode_component(std::string_view text);
// Percent-encodes what may not stand in one path segment: the path set plus
// "/" and "%"; ":", "@", "+" and the like stay as they are.
std::string encode_path_segment(std::string_view text);
// Decodes %XX sequences; other bytes are kept.
std::string percent_decode(std::string_view text);

// The domain-to-ASCII step of host parsing: an all-ASCII domain is only
// lower-cased; any other goes through UTS #46 (ICU) non-transitional
// processing with the bidi and joiner checks, without the hyphen and DNS
// length checks. Forbidden domain code points are checked by the caller.
std::expected<std::string, ParseError> domain_to_ascii(std::string_view domain);

}  // namespace common::url
