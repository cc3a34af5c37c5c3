/*
 * Parses a URL string into a Url with a byte-level state machine and serialises a Url back into
 * href, origin and host text. parse cleans the input, then runs Parser, which reads the bytes
 * once, switching states and sometimes moving the pointer back so that a new state reads a byte
 * again. Path segments collect in a vector during the run and are joined into Url::path only at
 * the end; host text goes to detail::parse_host. The Url methods read only the stored fields,
 * except origin, which parses the path of a blob URL again.
 */
#include "common/url/url.hpp"

#include <charconv>
#include <vector>

#include <fmt/format.h>

#include "common/url/url_host.hpp"
#include "common/url/url_percent_encoding.hpp"

namespace common::url {
namespace {

using detail::EncodeSet;

// Only these schemes take the special branches: backslash counts as a slash, an empty host fails
// in the host state, default ports are dropped, and the query uses the special encode set.
bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
// Only ASCII letters change; bytes 0x80 and above pass through untouched.
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (to_lower(a[i]) != to_lower(b[i])) return false;
  return true;
}

// A letter followed by ':' or '|': "C|" matches, and "C:" is the normalized form that the next
// function accepts.
bool is_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
  return is_windows_drive_letter(text) && text[1] == ':';
}

// The drive letter must be followed by the end of text or one of '/', '\\', '?', '#': "c:/x"
// qualifies, "c:x" does not.
bool starts_with_windows_drive_letter(std::string_view text) {
  if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2))) return false;
  if (text.size() == 2) return true;
  char third = text[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

// Percent-encoded dots match without regard to case, so "%2E" is a single dot and ".%2E" a double
// dot.
bool is_single_dot_segment(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }

bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

// The path of a URL with a hierarchical path, as a list of segments.
std::vector<std::string> split_path(const std::string& path) {
  // Expects a leading '/': "/a/b/" gives ["a","b",""], "/" gives one empty segment, and an empty
  // path gives no segments.
  std::vector<std::string> segments;
  if (path.empty()) return segments;
  std::size_t start = 1;  // skip the leading '/'
  for (;;) {
    auto slash = path.find('/', start);
    segments.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) return segments;
    start = slash + 1;
  }
}

// Reverses split_path by putting '/' before each segment, so [] gives "" and [""] gives "/".
std::string join_path(const std::vector<std::string>& segments) {
  std::string out;
  for (const auto& segment : segments) {
    out += '/';
    out += segment;
  }
  return out;
}

enum class State {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// Passed to step for the position one past the last byte, where states flush their buffers.
constexpr int eof = -1;

// The basic URL parser as a state machine over the bytes of valid UTF-8:
// every byte outside ASCII is percent-encoded wherever it is kept, so
// working on bytes gives the same result as working on code points.
class Parser {
 public:
  // Only the base pointer is kept, so the base Url must stay alive until run returns.
  Parser(std::string input, const Url* base) : input_(std::move(input)), base_(base) {}

  std::expected<Url, ParseError> run() {
    // A state may move the pointer back (even to before the start); the
    // machine stops once a step leaves it on the end of the input.
    for (;; ++pointer_) {
      // Widening through unsigned char makes a non-ASCII byte 128–255, so it never equals eof.
      int c = pointer_ < std::ptrdiff_t(input_.size()) ? static_cast<unsigned char>(input_[pointer_]) : eof;
      if (auto error = step(c)) return std::unexpected(*error);
      // The check comes after the step, so eof reaches the current state. If that state
      // reconsumes, the pointer drops to size-1 and the increment brings it back to size, so the
      // next state sees eof as well.
      if (pointer_ >= std::ptrdiff_t(input_.size())) break;
    }
    // Segments stay a vector during parsing so ".." can pop one. An opaque URL uses the raw opaque
    // text instead.
    url_.path = url_.opaque_path ? opaque_path_ : join_path(segments_);
    return std::move(url_);
  }

 private:
  std::string input_;
  const Url* base_;
  Url url_;
  State state_ = State::scheme_start;
  std::ptrdiff_t pointer_ = 0;
  // Scratch text for whichever state is collecting the scheme, authority, host, port, a path
  // segment or the query. Each of those states clears it before moving on, except file_host with a
  // drive letter.
  std::string buffer_;
  std::vector<std::string> segments_;
  std::string opaque_path_;
  // Set at the first '@'. A later '@' shows the earlier one belonged to the credentials, so it is
  // put back as "%40".
  bool at_sign_seen_ = false;
  // True between '[' and ']', so the colons of an IPv6 address are not taken as the port
  // separator.
  bool inside_brackets_ = false;
  // Set at the first ':' of the userinfo. Every later byte, further colons included, goes to the
  // password.
  bool password_token_seen_ = false;

  // Peeks at the bytes after the current one without moving; empty at or past the end.
  std::string_view remaining() const {
    std::size_t next = std::size_t(pointer_ + 1);
    return next < input_.size() ? std::string_view(input_).substr(next) : std::string_view();
  }
  // Starts at the current byte; a pointer of -1 converts to a huge size_t and so yields empty.
  std::string_view from_pointer() const {
    std::size_t at = std::size_t(pointer_);
    return at < input_.size() ? std::string_view(input_).substr(at) : std::string_view();
  }
  bool special() const { return is_special_scheme(url_.scheme); }
  // '/', or '\' in a special URL.
  bool is_slash(int c) const { return c == '/' || (special() && c == '\\'); }
  // Can take the pointer to -1; the increment in run then resumes at index 0.
  void back() { --pointer_; }
  // Moves to `next`, which then sees the current byte again.
  void reconsume(State next) {
    state_ = next;
    back();
  }
  // Parses the buffered host into the URL and moves to `next`.
  std::optional<ParseError> take_host(State next) {
    // Non-special schemes ask parse_host for an opaque host.
    auto host = detail::parse_host(buffer_, !special());
    if (!host) return host.error();
    url_.host = std::move(*host);
    buffer_.clear();
    state_ = next;
    return std::nullopt;
  }

  void copy_authority_from_base() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }

  void shorten_path() {
    if (url_.scheme == "file" && segments_.size() == 1 && is_normalized_windows_drive_letter(segments_[0])) return;
    if (!segments_.empty()) segments_.pop_back();
  }

  // After a relative reference takes the base's path and query: what
  // follows is a query, a fragment, or a path resolved against the base's
  // folder (from the root for a file path starting with a drive letter).
  void continue_from_base_path(int c) {
    // A query or fragment keeps the whole base path. A path byte drops the base query and the last
    // segment: base "/a/b" with "c" gives "/a/c".
    segments_ = split_path(base_->path);
    url_.query = base_->query;
    if (c == '?') {
      start_query();
    } else if (c == '#') {
      start_fragment();
    } else if (c != eof) {
      url_.query.reset();
      // A file reference that starts with a drive letter, such as "D:/x", resolves from the root,
      // not from the base folder.
      if (url_.scheme == "file" && starts_with_windows_drive_letter(from_pointer()))
        segments_.clear();
      else
        shorten_path();
      reconsume(State::path);
    }
  }

  void start_query() {
    url_.query = "";
    state_ = State::query;
  }
  void start_fragment() {
    url_.fragment = "";
    state_ = State::fragment;
  }

  std::optional<ParseError> step(int c) {
    switch (state_) {
      case State::scheme_start:
        // A scheme must start with a letter; any other first byte means the input has no scheme.
        if (c != eof && is_ascii_alpha(char(c))) {
          buffer_ += to_lower(char(c));
          state_ = State::scheme;
        } else {
          reconsume(State::no_scheme);
        }
        return std::nullopt;

      case State::scheme:
        if (c != eof && (is_ascii_alpha(char(c)) || is_ascii_digit(char(c)) || c == '+' || c == '-' || c == '.')) {
          buffer_ += to_lower(char(c));
        } else if (c == ':') {
          url_.scheme = std::move(buffer_);
          buffer_.clear();
          if (url_.scheme == "file") {
            state_ = State::file;
          } else if (special() && base_ && base_->scheme == url_.scheme) {
            state_ = State::special_relative_or_authority;
          } else if (special()) {
            state_ = State::special_authority_slashes;
          } else if (remaining().starts_with('/')) {
            state_ = State::path_or_authority;
            ++pointer_;
          } else {
            // Anything else, such as "mailto:x", keeps the rest as one opaque string.
            url_.opaque_path = true;
            state_ = State::opaque_path;
          }
        } else {
          // Not a scheme after all (a bad byte, or "ab" with no colon): the parse restarts from
          // index 0, since the loop turns -1 into 0.
          buffer_.clear();
          state_ = State::no_scheme;
          pointer_ = -1;
        }
        return std::nullopt;

      case State::no_scheme:
        if (!base_) return ParseError::relative_url_without_base;
        // An opaque base accepts only a fragment: "#y" keeps the base's path and query and sets
        // the fragment.
        if (base_->opaque_path && c != '#') return ParseError::relative_url_with_cannot_be_a_base_base;
        if (base_->opaque_path) {
          url_.scheme = base_->scheme;
          url_.opaque_path = true;
          opaque_path_ = base_->path;
          url_.query = base_->query;
          start_fragment();
        } else {
          // back() makes the chosen state read the same first byte again.
          state_ = base_->scheme == "file" ? State::file : State::relative;
          back();
        }
        return std::nullopt;

      case State::special_relative_or_authority:
        // With "//" ahead, both slashes are skipped (here and by the increment), and an authority
        // follows.
        if (c == '/' && remaining().starts_with('/')) {
          state_ = State::special_authority_ignore_slashes;
          ++pointer_;
        } else {
          reconsume(State::relative);
        }
        return std::nullopt;

      case State::path_or_authority:
        if (c == '/') {
          state_ = State::authority;
        } else {
          reconsume(State::path);
        }
        return std::nullopt;

      case State::relative:
        url_.scheme = base_->scheme;
        // is_slash lets "\\x" act like "/x" for special schemes. Any other start ("?q", "x", eof)
        // shares the base's authority and resolves from its path.
        if (is_slash(c)) {
          state_ = State::relative_slash;
        } else {
          copy_authority_from_base();
          continue_from_base_path(c);
        }
        return std::nullopt;

      case State::relative_slash:
        // Two slashes start a new authority ("//host"). One slash followed by a path byte keeps
        // the base authority but starts the path from the root.
        if (special() && (c == '/' || c == '\\')) {
          state_ = State::special_authority_ignore_slashes;
        } else if (c == '/') {
          state_ = State::authority;
        } else {
          copy_authority_from_base();
          reconsume(State::path);
        }
        return std::nullopt;

      // Tolerates missing slashes: "http:host" still reaches authority with "host".
      case State::special_authority_slashes:
        state_ = State::special_authority_ignore_slashes;
        if (c == '/' && remaining().starts_with('/'))
          ++pointer_;
        else
          back();
        return std::nullopt;

      case State::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          reconsume(State::authority);
        }
        return std::nullopt;

      case State::authority:
        // The buffer holds the text since the previous '@'. In "a:b@c@h" the first '@' sets
        // username "a" and password "b". The second puts "%40" before "c" and appends the result
        // to the password.
        if (c == '@') {
          if (at_sign_seen_) buffer_.insert(0, "%40");
          at_sign_seen_ = true;
          for (char b : buffer_) {
            if (b == ':' && !password_token_seen_) {
              password_token_seen_ = true;
              continue;
            }
            detail::append_percent_encoded(password_token_seen_ ? url_.password : url_.username,
                                           std::string_view(&b, 1), EncodeSet::userinfo);
          }
          buffer_.clear();
        } else if (c == eof || is_slash(c) || c == '?' || c == '#') {
          // "user@" followed by nothing leaves an empty host, which is rejected.
          if (at_sign_seen_ && buffer_.empty()) return ParseError::empty_host;
          pointer_ -= std::ptrdiff_t(buffer_.size()) + 1;
          buffer_.clear();
          state_ = State::host;
        } else {
          buffer_ += char(c);
        }
        return std::nullopt;

      case State::host:
        // A colon outside brackets ends the host, so "[::1]:80" keeps its inner colons.
        if (c == ':' && !inside_brackets_) {
          if (buffer_.empty()) return ParseError::empty_host;
          return take_host(State::port);
        } else if (c == eof || is_slash(c) || c == '?' || c == '#') {
          // The terminator is read again by path_start.
          back();
          if (special() && buffer_.empty()) return ParseError::empty_host;
          return take_host(State::path_start);
        } else {
          if (c == '[') inside_brackets_ = true;
          if (c == ']') inside_brackets_ = false;
          buffer_ += char(c);
        }
        return std::nullopt;

      case State::port:
        if (c != eof && is_ascii_digit(char(c))) {
          buffer_ += char(c);
        } else if (c == eof || is_slash(c) || c == '?' || c == '#') {
          if (!buffer_.empty()) {
            auto digits = std::string_view(buffer_);
            while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
            unsigned value = 0;
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            // from_chars reports out-of-range when the digits do not fit in unsigned, which also
            // counts as an invalid port.
            if (ec != std::errc() || value > 65535) return ParseError::invalid_port;
            if (default_port(url_.scheme) == value)
              url_.port.reset();
            else
              url_.port = std::uint16_t(value);
            buffer_.clear();
          }
          reconsume(State::path_start);
        } else {
          // Any other byte, as in "h:8a", fails.
          return ParseError::invalid_port;
        }
        return std::nullopt;

      case State::file:
        url_.scheme = "file";
        // A file URL always has a host, empty unless set below.
        url_.host = "";
        if (c == '/' || c == '\\') {
          state_ = State::file_slash;
        } else if (base_ && base_->scheme == "file") {
          url_.host = base_->host;
          continue_from_base_path(c);
        } else {
          reconsume(State::path);
        }
        return std::nullopt;

      case State::file_slash:
        if (c == '/' || c == '\\') {
          state_ = State::file_host;
        } else {
          if (base_ && base_->scheme == "file") {
            url_.host = base_->host;
            auto base_segments = split_path(base_->path);
            if (!starts_with_windows_drive_letter(from_pointer()) && !base_segments.empty() &&
                is_normalized_windows_drive_letter(base_segments[0]))
              segments_.push_back(base_segments[0]);
          }
          reconsume(State::path);
        }
        return std::nullopt;

      case State::file_host:
        if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
          back();
          if (is_windows_drive_letter(buffer_)) {
            // The buffer is kept: it becomes the first path segment.
            state_ = State::path;
          } else if (buffer_.empty()) {
            url_.host = "";
            state_ = State::path_start;
          } else {
            if (auto error = take_host(State::path_start)) return error;
            // "localhost" means no host.
            if (url_.host == "localhost") url_.host = "";
          }
        } else {
          buffer_ += char(c);
        }
        return std::nullopt;

      case State::path_start:
        // For special schemes a path always follows; a leading slash or backslash is consumed, and
        // any other byte is read again.
        if (special()) {
          state_ = State::path;
          if (c != '/' && c != '\\') back();
        } else if (c == '?') {
          start_query();
        } else if (c == '#') {
          start_fragment();
        } else if (c != eof) {
          state_ = State::path;
          if (c != '/') back();
        }
        return std::nullopt;

      case State::path:
        if (c == eof || is_slash(c) || c == '?' || c == '#') {
          // ".." pops a segment and "." is dropped. When either ends the path, an empty segment
          // keeps the trailing slash: "/a/b/.." and "/a/." both give "/a/".
          if (is_double_dot_segment(buffer_)) {
            shorten_path();
            if (!is_slash(c)) segments_.emplace_back();
          } else if (is_single_dot_segment(buffer_) && !is_slash(c)) {
            segments_.emplace_back();
          } else if (!is_single_dot_segment(buffer_)) {
            // The first segment of a file path, such as "C|", is normalized to "C:".
            if (url_.scheme == "file" && segments_.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
            segments_.push_back(std::move(buffer_));
          }
          buffer_.clear();
          if (c == '?') start_query();
          if (c == '#') start_fragment();
        } else {
          char b = char(c);
          // Each byte is encoded on its own with the path set.
          detail::append_percent_encoded(buffer_, std::string_view(&b, 1), EncodeSet::path);
        }
        return std::nullopt;

      case State::opaque_path:
        if (c == '?') {
          start_query();
        } else if (c == '#') {
          start_fragment();
        } else if (c == ' ' && (remaining().starts_with('?') || remaining().starts_with('#'))) {
          // Keeps the space that ends the path from being trimmed off.
          opaque_path_ += "%20";
        } else if (c != eof) {
          char b = char(c);
          // Opaque paths encode only with the C0 control set.
          detail::append_percent_encoded(opaque_path_, std::string_view(&b, 1), EncodeSet::c0_control);
        }
        return std::nullopt;

      case State::query:
        // Query bytes are buffered and encoded in one call when the query ends; special schemes
        // use the special query set.
        if (c == '#' || c == eof) {
          detail::append_percent_encoded(*url_.query, buffer_, special() ? EncodeSet::special_query : EncodeSet::query);
          buffer_.clear();
          if (c == '#') start_fragment();
        } else {
          buffer_ += char(c);
        }
        return std::nullopt;

      case State::fragment:
        // Fragment bytes are encoded one at a time; eof adds nothing.
        if (c != eof) {
          char b = char(c);
          detail::append_percent_encoded(*url_.fragment, std::string_view(&b, 1), EncodeSet::fragment);
        }
        return std::nullopt;
    }
    return std::nullopt;
  }
};

// Removes leading and trailing C0 controls and spaces, and every tab and
// newline.
std::string clean_input(std::string_view input) {
  // Bytes up to 0x20 are the C0 controls and space; bytes 0x80 and up compare as unsigned and are
  // never trimmed.
  auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  std::string out;
  out.reserve(input.size());
  // Tabs and newlines are dropped anywhere in the text, so "a\tb" becomes "ab".
  for (char c : input)
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  return detail::to_valid_utf8(out);
}

}  // namespace

std::string_view to_string(ParseError error) {
  switch (error) {
    case ParseError::relative_url_without_base: return "relative URL without a base";
    case ParseError::empty_host: return "empty host";
    case ParseError::invalid_port: return "invalid port number";
    case ParseError::invalid_ipv4_address: return "invalid IPv4 address";
    case ParseError::invalid_ipv6_address: return "invalid IPv6 address";
    case ParseError::invalid_domain_character: return "invalid domain character";
    case ParseError::idna_error: return "invalid international domain name";
    case ParseError::relative_url_with_cannot_be_a_base_base: return "relative URL with a cannot-be-a-base base";
  }
  // Reached only for a value outside the listed enumerators, since the switch has no default.
  return "invalid URL";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  // Every other scheme, "file" included, has no default port.
  return std::nullopt;
}

std::expected<Url, ParseError> parse(std::string_view input, const Url* base) {
  // With a null base, any relative input fails with relative_url_without_base.
  return Parser(clean_input(input), base).run();
}

bool Url::is_special() const { return is_special_scheme(scheme); }

std::optional<std::uint16_t> Url::port_or_known_default() const { return port ? port : default_port(scheme); }

std::string Url::host_and_port() const {
  // No host gives an empty string; host "h" with port 8080 gives "h:8080".
  std::string out = host.value_or("");
  if (port) out += fmt::format(":{}", *port);
  return out;
}

std::string Url::hostname() const {
  if (!host) return {};
  std::string_view name = *host;
  // Strips the outer brackets of an IPv6 host, so "[::1]" becomes "::1"; other hosts are returned
  // unchanged.
  if (name.size() >= 2 && name.front() == '[') name = name.substr(1, name.size() - 2);
  return std::string(name);
}

std::string Url::href() const {
  std::string out = scheme + ':';
  if (host) {
    out += "//";
    if (has_credentials()) {
      out += username;
      if (!password.empty()) out += ':' + password;
      out += '@';
    }
    out += host_and_port();
  } else if (!opaque_path && path.starts_with("//")) {
    // Keeps a path whose first segment is empty from reading as a host.
    out += "/.";
  }
  out += path;
  if (query) out += '?' + *query;
  if (fragment) out += '#' + *fragment;
  return out;
}

std::string Url::origin() const {
  // A blob URL takes its origin from the URL in its path, but only when that URL is http or https;
  // otherwise the origin is "null".
  if (scheme == "blob") {
    auto inner = parse(path);
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp")
    return scheme + "://" + host_and_port();
  // File, non-special and other schemes all serialise an opaque origin as "null".
  return "null";
}

}  // namespace common::url
