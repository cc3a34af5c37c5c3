// Request and reply heads as the gateway sees them: finding their end, adding
// the upstream's credentials, reading the request and status lines, and rewriting a plain
// (non-tunnel) request so that it travels alone on its connection.
// No sockets here; everything works on byte strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace runtime_engine::proxy {

// A failure with a message text; the gateway never shows it to the browser.
using Failure = std::string;
template <class T>
using Result = std::expected<T, Failure>;

// The upstream's user name and password when both are present.
struct Credentials {
  std::string username;
  std::string password;
};

// The index just past the first CR LF CR LF, or none. Only CR LF CR LF ends a
// head; two bare LF do not.
std::optional<std::size_t> header_end(std::string_view bytes);

// Inserts "Proxy-Authorization: Basic base64(user:password)" as the last header
// line of the head in `bytes` (before its empty line). Without a complete head
// nothing changes; lines the browser sent are kept.
void add_proxy_authorization(std::string& bytes, const Credentials& credentials);

// A request head's first line split at runs of white space. A missing method
// or target is empty; a missing version is "HTTP/1.1". `line` is the line
// without its ending (LF or CR LF).
struct RequestLine {
  std::string_view line;
  std::string_view method;
  std::string_view target;
  std::string_view version;
};
std::optional<RequestLine> request_line(std::string_view head);

// A reply head's first line, split the same way: the version, the status code
// (empty when missing) and the line without its ending.
struct StatusLine {
  std::string_view line;
  std::string_view version;
  std::string_view code;
};
std::optional<StatusLine> status_line(std::string_view head);

// True for the method CONNECT in any ASCII case.
bool is_connect(std::string_view method);

// Whether an upstream's reply head grants the tunnel asked for: the status
// line is "HTTP/1.0" or "HTTP/1.1", one space, the code 200 and a space,
// whatever its reason phrase. Any other version or spelling, 407 (and the
// 401 some proxies send for refused credentials) and every other status
// refuse it, whatever their reason phrase holds.
bool grants_tunnel(std::string_view reply_head);

// Whether a reply head is an interim answer (1xx, but not 101, which
// switches protocols) that the final answer's head follows.
bool is_interim(std::string_view reply_head);

// A destination host (IPv6 without brackets) and port.
struct Destination {
  std::string host;
  std::uint16_t port = 0;
};

// Splits a CONNECT authority ("host:port", "[v6]:port", "host") by URL rules;
// `default_port` applies only when none is written.
Result<Destination> split_authority(std::string_view authority, std::uint16_t default_port);

// An absolute-form request target ("http://h:8080/a?x#f") as the destination
// and the origin-form target ("/a?x") to send to that destination.
struct OriginRequest {
  Destination destination;
  std::string target;
};
Result<OriginRequest> absolute_target(std::string_view target);

// How the browser delimits the body of a plain request.
struct BodyLength {
  enum class Kind { none, fixed, chunked } kind = Kind::none;
  std::uint64_t bytes = 0;  // for `fixed`
};

// The body framing announced by the head: Transfer-Encoding means a chunked
// body, which ends with its last chunk and trailer section (`ChunkedBodyEnd`),
// whatever Content-Length says beside it;
// otherwise Content-Length gives its size; neither means no body. Refused, as
// RFC 9112 has a server refuse them (sections 5.1 and 6.3): a field name with
// white space in it ("Transfer-Encoding : chunked"), Transfer-Encoding lines
// whose last coding is not chunked or that name chunked more than once, a
// Content-Length that is not a decimal number, and Content-Length lines that
// differ. Only spaces and tabs surround a field's value.
Result<BodyLength> body_length(std::string_view head);

// Which header lines a head loses before it is passed on.
enum class HopHeaders {
  // A request of the browser on its way to a site, through whichever
  // upstream: every line that speaks only of the browser's own connection to
  // the gateway (RFC 9110, section 7.6.1): Connection and every field it
  // names, Proxy-Connection, Keep-Alive, TE, Trailer, Upgrade,
  // Proxy-Authorization and Proxy-Authenticate. Content-Length,
  // Transfer-Encoding and Host stay, even when Connection names them: the
  // body travels on in the framing they give, to the site Host names. Beside
  // Transfer-Encoding, which overrides it, Content-Length goes (RFC 9112,
  // section 6.3).
  request,
  // An answer on its way to the browser: Connection, Keep-Alive and
  // Proxy-Connection.
  answer,
};

// The head without the lines `hop` names, ending with its empty line. `head`
// ends with its empty line; a new first line replaces the old one when given.
std::string without_hop_headers(std::string_view head, HopHeaders hop,
                                std::optional<std::string_view> new_first_line = std::nullopt);

// `without_hop_headers`, with "Connection: close" added as the last line:
// the connection closes after this exchange.
std::string closing_head(std::string_view head, HopHeaders hop,
                         std::optional<std::string_view> new_first_line = std::nullopt);

// True when `bytes` are valid UTF-8.
bool is_utf8(std::string_view bytes);

}  // namespace runtime_engine::proxy
