#include "runtime-engine/proxy/head.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <vector>

#include "common/base64.hpp"
#include "common/url/url.hpp"

namespace runtime_engine::proxy {

namespace {

constexpr std::string_view kTerminator = "\r\n\r\n";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// A field value without the spaces and tabs around it (RFC 9110, section
// 5.5): no other white space, so "chunked" followed by a vertical tab stays
// another word than "chunked", as a server that reads the head reads it.
std::string_view trim_value(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The first line of a head (request or status line) without its ending (LF
// or CR LF), or none before a line ends.
std::optional<std::string_view> first_line(std::string_view head) {
  auto newline = head.find('\n');
  if (newline == std::string_view::npos) return std::nullopt;
  std::string_view line = head.substr(0, newline);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The first three words of a line split at runs of white space; missing ones
// are empty.
std::array<std::string_view, 3> first_words(std::string_view line) {
  std::array<std::string_view, 3> words;
  std::size_t pos = 0;
  for (auto& word : words) {
    while (pos < line.size() && is_space(line[pos])) ++pos;
    if (pos == line.size()) break;
    std::size_t start = pos;
    while (pos < line.size() && !is_space(line[pos])) ++pos;
    word = line.substr(start, pos - start);
  }
  return words;
}

// The header lines of a head (after its first line), each without its
// ending, up to the empty line.
struct HeaderLine {
  std::string_view name;
  std::string_view value;
  std::string_view whole;
};

std::vector<HeaderLine> header_lines(std::string_view head) {
  std::vector<HeaderLine> lines;
  std::size_t pos = head.find('\n');
  if (pos == std::string_view::npos) return lines;
  ++pos;
  while (pos < head.size()) {
    std::size_t end = head.find('\n', pos);
    if (end == std::string_view::npos) end = head.size();
    std::string_view line = head.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = end + 1;
    if (line.empty()) break;
    auto colon = line.find(':');
    if (colon == std::string_view::npos) {
      lines.push_back({{}, {}, line});
    } else {
      lines.push_back({trim_value(line.substr(0, colon)), trim_value(line.substr(colon + 1)), line});
    }
  }
  return lines;
}

// Whether a Transfer-Encoding line frames the body.
bool has_transfer_encoding(const std::vector<HeaderLine>& lines) {
  return std::ranges::any_of(
      lines, [](const HeaderLine& line) { return equals_ignoring_case(line.name, "Transfer-Encoding"); });
}

// The elements of a field's comma-separated list, trimmed; empty elements
// count for nothing (RFC 9110, section 5.6.1).
std::vector<std::string_view> list_elements(std::string_view value) {
  std::vector<std::string_view> elements;
  for (std::string_view rest = value; !rest.empty();) {
    const auto comma = rest.find(',');
    if (const auto element = trim_value(rest.substr(0, comma)); !element.empty()) elements.push_back(element);
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
  }
  return elements;
}

// The codings the Transfer-Encoding lines name, all lines read as one
// comma-separated list whose empty elements count for nothing.
std::vector<std::string_view> transfer_codings(const std::vector<HeaderLine>& lines) {
  std::vector<std::string_view> codings;
  for (const auto& line : lines) {
    if (!equals_ignoring_case(line.name, "Transfer-Encoding")) continue;
    std::ranges::copy(list_elements(line.value), std::back_inserter(codings));
  }
  return codings;
}

Destination destination_of(const common::url::Url& url, std::uint16_t port) {
  return Destination{url.hostname(), port};
}

}  // namespace

std::optional<std::size_t> header_end(std::string_view bytes) {
  if (bytes.size() < kTerminator.size()) return std::nullopt;
  auto at = bytes.find(kTerminator);
  if (at == std::string_view::npos) return std::nullopt;
  return at + kTerminator.size();
}

void add_proxy_authorization(std::string& bytes, const Credentials& credentials) {
  auto end = header_end(bytes);
  if (!end) return;
  std::string line = "Proxy-Authorization: Basic " +
                     common::base64::encode(credentials.username + ":" + credentials.password) + "\r\n";
  // Right after the first CR LF of the terminator: the last header line.
  bytes.insert(*end - 2, line);
}

std::optional<RequestLine> request_line(std::string_view head) {
  auto line = first_line(head);
  if (!line) return std::nullopt;
  auto [method, target, version] = first_words(*line);
  return RequestLine{*line, method, target, version.empty() ? std::string_view("HTTP/1.1") : version};
}

std::optional<StatusLine> status_line(std::string_view head) {
  auto line = first_line(head);
  if (!line) return std::nullopt;
  const auto words = first_words(*line);
  return StatusLine{*line, words[0], words[1]};
}

bool is_connect(std::string_view method) { return equals_ignoring_case(method, "CONNECT"); }

bool grants_tunnel(std::string_view reply_head) {
  // "HTTP/1.0" or "HTTP/1.1" (the protocol's name is case-sensitive), one
  // space, the code 200 and a space: "HTTP/1.1 200" alone is no grant.
  const auto line = first_line(reply_head);
  return line && (line->starts_with("HTTP/1.0 200 ") || line->starts_with("HTTP/1.1 200 "));
}

bool is_interim(std::string_view reply_head) {
  const auto status = status_line(reply_head);
  return status && status->code.size() == 3 && status->code[0] == '1' && status->code != "101";
}

Result<Destination> split_authority(std::string_view authority, std::uint16_t default_port) {
  auto url = common::url::parse("http://" + std::string(authority));
  if (!url) return std::unexpected(Failure("CONNECT target is invalid"));
  if (!url->host || url->host->empty()) return std::unexpected(Failure("CONNECT host is missing"));
  // The parser drops a written port equal to the scheme's default (80 for
  // "http"); an authority that ends in ":80" still means port 80.
  std::uint16_t port = default_port;
  if (url->port) {
    port = *url->port;
  } else {
    std::string_view rest = authority;
    auto bracket = rest.rfind(']');
    if (bracket != std::string_view::npos) rest.remove_prefix(bracket + 1);
    auto colon = rest.rfind(':');
    if (colon != std::string_view::npos && colon + 1 < rest.size()) port = 80;
  }
  return destination_of(*url, port);
}

Result<OriginRequest> absolute_target(std::string_view target) {
  auto url = common::url::parse(target);
  if (!url) return std::unexpected(Failure("absolute proxy URL is invalid"));
  if (!url->host || url->host->empty()) return std::unexpected(Failure("target host is missing"));
  auto port = url->port_or_known_default();
  if (!port) return std::unexpected(Failure("target port is missing"));
  OriginRequest out{destination_of(*url, *port), url->path.empty() ? "/" : url->path};
  if (url->query) out.target += "?" + *url->query;
  return out;
}

Result<BodyLength> body_length(std::string_view head) {
  const auto lines = header_lines(head);
  // No white space may stand in a field name, before its colon least of all
  // (RFC 9112, section 5.1): "Transfer-Encoding : chunked" (or with a
  // vertical tab there) is no framing a receiver agrees on.
  for (const auto& line : lines) {
    const auto colon = line.whole.find(':');
    if (colon != std::string_view::npos && std::ranges::any_of(line.whole.substr(0, colon), is_space)) {
      return std::unexpected(Failure("request header name holds white space"));
    }
  }
  // Transfer-Encoding overrides any Content-Length beside it (RFC 9112,
  // section 6.3), which is then not read at all. The request's last coding
  // must be chunked, and chunked must come only once, or no two receivers
  // agree where its body ends.
  if (has_transfer_encoding(lines)) {
    const auto codings = transfer_codings(lines);
    const auto chunked = [](std::string_view coding) { return equals_ignoring_case(coding, "chunked"); };
    if (codings.empty() || !chunked(codings.back()) || std::ranges::count_if(codings, chunked) != 1) {
      return std::unexpected(Failure("request body coding is not chunked once and last"));
    }
    return BodyLength{BodyLength::Kind::chunked, 0};
  }
  BodyLength out;
  for (const auto& line : lines) {
    if (equals_ignoring_case(line.name, "Content-Length")) {
      std::uint64_t bytes = 0;
      auto [end, ec] = std::from_chars(line.value.data(), line.value.data() + line.value.size(), bytes);
      if (ec != std::errc{} || end != line.value.data() + line.value.size() || line.value.empty()) {
        return std::unexpected(Failure("request body length is invalid"));
      }
      if (out.kind == BodyLength::Kind::fixed && out.bytes != bytes) {
        return std::unexpected(Failure("request body length is invalid"));
      }
      out = BodyLength{BodyLength::Kind::fixed, bytes};
    }
  }
  return out;
}

std::string without_hop_headers(std::string_view head, HopHeaders hop, std::optional<std::string_view> new_first_line) {
  const auto lines = header_lines(head);
  std::vector<std::string_view> dropped{"Connection", "Keep-Alive", "Proxy-Connection"};
  if (hop == HopHeaders::request) {
    dropped.insert(dropped.end(), {"TE", "Trailer", "Upgrade", "Proxy-Authorization", "Proxy-Authenticate"});
    // The fields that Connection names are the connection's own too, except
    // the message's framing and its Host: the body and the site are read
    // from them, so a Connection naming them never removes them.
    constexpr std::string_view kMessageOwn[] = {"Content-Length", "Transfer-Encoding", "Host"};
    for (const auto& line : lines) {
      if (!equals_ignoring_case(line.name, "Connection")) continue;
      for (const std::string_view name : list_elements(line.value)) {
        const bool message_own =
            std::ranges::any_of(kMessageOwn, [&](std::string_view own) { return equals_ignoring_case(name, own); });
        if (!message_own) dropped.push_back(name);
      }
    }
    // A body framed by Transfer-Encoding goes on without the Content-Length
    // it overrides: a receiver that read the length instead would cut the
    // body there and take the rest for a request of its own.
    if (has_transfer_encoding(lines)) dropped.push_back("Content-Length");
  }
  const auto first = first_line(head);
  std::string out;
  out.reserve(head.size() + 32);
  out += new_first_line ? *new_first_line : first.value_or(std::string_view{});
  out += "\r\n";
  for (const auto& line : lines) {
    const bool hop_by_hop =
        std::ranges::any_of(dropped, [&](std::string_view name) { return equals_ignoring_case(line.name, name); });
    if (hop_by_hop) continue;
    out += line.whole;
    out += "\r\n";
  }
  out += "\r\n";
  return out;
}

std::string closing_head(std::string_view head, HopHeaders hop, std::optional<std::string_view> new_first_line) {
  std::string out = without_hop_headers(head, hop, new_first_line);
  out.insert(out.size() - 2, "Connection: close\r\n");
  return out;
}

bool is_utf8(std::string_view bytes) {
  std::size_t i = 0;
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  while (i < bytes.size()) {
    unsigned char c = s[i];
    std::size_t extra = 0;
    std::uint32_t min = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, min = 0x10000, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= bytes.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace runtime_engine::proxy
