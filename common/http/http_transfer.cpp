// One HTTP exchange through libcurl, on the calling thread.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <deque>
#include <memory>

#include <curl/curl.h>
#include <openssl/ssl.h>

#include "common/http/http_address.hpp"
#include "common/http/http_client.hpp"
#include "common/process/descriptors.hpp"

namespace common::http {

namespace {

// These deleters let unique_ptr release libcurl handles on each early return in Client::perform.
struct EasyFree {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiFree {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MimeFree {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
using Easy = std::unique_ptr<CURL, EasyFree>;
using Multi = std::unique_ptr<CURLM, MultiFree>;
using List = std::unique_ptr<curl_slist, ListFree>;
using Mime = std::unique_ptr<curl_mime, MimeFree>;

// Caps each read from an upload file, even when libcurl offers a larger buffer.
constexpr std::size_t kFilePieceBytes = 4096;
// Bounds each wait in run, so a cancellation is noticed within about this long even on an idle
// connection.
constexpr int kPollMilliseconds = 100;

// The local static runs curl_global_init once per process; its result is not consulted afterwards.
void init_curl_once() {
  static const bool initialised = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)initialised;
}

// RFC 9110 token characters.
bool is_token(std::string_view text) {
  // An empty name or method is never a token.
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
  });
}

// Field values: visible characters, spaces, tabs and non-ASCII bytes; no line
// breaks, so no header can smuggle another one in.
bool is_field_value(std::string_view text) {
  // Checks each byte as unsigned, so bytes 0x80 and above pass, while "\r", "\n" and other control
  // bytes except tab fail; an empty value passes.
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c == '\t' || (c >= 0x20 && c != 0x7f); });
}

// Header lines from libcurl arrive with their CR/LF terminator, which is why only the end also
// strips line breaks.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// Loopback is never sent through a proxy taken from the environment.
std::string no_proxy_hosts() {
  std::string hosts = "127.0.0.0/8,::1,localhost";
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    if (const char* value = std::getenv(name); value && *value) {
      hosts += ',';
      hosts += value;
      break;
    }
  }
  return hosts;
}

// offset is the position handed to pread, counted from the start of the file; failed points at the
// owning Exchange's file_failed.
struct FileReader {
  FileSlice file;
  std::uint64_t offset = 0;
  bool* failed;
};

// Reads at most min(libcurl's buffer, 4096, bytes left). Example: length 10000, offset 8192 leaves
// 1808, so one call reads up to 1808 bytes. pread leaves the descriptor's own position unchanged,
// and returning 0 ends the part.
size_t read_file_piece(char* buffer, size_t size, size_t count, void* user) {
  auto* reader = static_cast<FileReader*>(user);
  std::uint64_t left = reader->file.length - reader->offset;
  std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>({size * count, kFilePieceBytes, left}));
  if (want == 0) return 0;
  for (;;) {
    ssize_t n = ::pread(reader->file.fd, buffer, want, static_cast<off_t>(reader->offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {  // an error, or the file became shorter than declared
      *reader->failed = true;
      return CURL_READFUNC_ABORT;
    }
    reader->offset += static_cast<std::uint64_t>(n);
    return static_cast<size_t>(n);
  }
}

// Only absolute seeks within [0, length] are allowed; libcurl calls this when it must send the
// part again from an earlier position.
int seek_file(void* user, curl_off_t offset, int origin) {
  auto* reader = static_cast<FileReader*>(user);
  if (origin != SEEK_SET || offset < 0 || static_cast<std::uint64_t>(offset) > reader->file.length) {
    return CURL_SEEKFUNC_FAIL;
  }
  reader->offset = static_cast<std::uint64_t>(offset);
  return CURL_SEEKFUNC_OK;
}

// State shared with libcurl's callbacks during one exchange.
struct Exchange {
  // The request and settings are held by reference, so both must outlive the exchange; perform
  // guarantees this by keeping it local.
  Exchange(const Request& request, const Settings& settings, CURL* easy)
      : request(request), settings(settings), easy(easy) {}

  const Request& request;
  const Settings& settings;
  CURL* easy;
  Response response;
  std::uint64_t body_bytes = 0;  // of the current answer
  // True once a final (non-1xx) head has ended; reset whenever a new status line starts.
  bool head_done = false;
  std::optional<ErrorKind> stopped;  // why a callback ended the transfer
  // Set by read_file_piece through FileReader::failed.
  bool file_failed = false;
  // The last values passed to on_progress, so unchanged reports are not repeated.
  Progress progress;
  // A deque keeps each reader's address fixed as more are added, which libcurl needs because it
  // holds pointers to them.
  std::deque<FileReader> readers;

  // CURLINFO_RESPONSE_CODE gives the most recent status received; 0 when none has arrived.
  int status() const {
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    return static_cast<int>(code);
  }

  // Example: a 302 with max_redirects 3 is followed, so its body is not capped; with max_redirects
  // 0 it is the final answer and may have a body.
  bool may_have_body(int code) const {
    if (request.method == "HEAD" || code == 204 || code == 304) return false;
    return !(settings.max_redirects > 0 && code >= 300 && code <= 399);
  }

  // The whole head has arrived: a declared length above the cap ends the
  // exchange before any of the body is read.
  bool accept_head() {
    int code = status();
    if (code < 200) return true;  // an interim answer; the real one follows
    head_done = true;
    if (!request.max_body_bytes || !may_have_body(code)) return true;
    // A Content-Length that does not parse fully as an unsigned number, such as "12abc", is
    // ignored here; on_body still enforces the cap on the bytes actually received.
    auto length = response.header("content-length");
    if (!length) return true;
    std::uint64_t declared = 0;
    auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), declared);
    // Example: cap 1000 and Content-Length 5000 records body_too_large; returning false makes
    // on_header return 0, which aborts the transfer.
    if (error == std::errc{} && end == length->data() + length->size() && declared > *request.max_body_bytes) {
      stopped = ErrorKind::body_too_large;
      return false;
    }
    return true;
  }
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  std::size_t length = size * count;
  std::string_view line(data, length);
  // Clearing here keeps headers and body of an interim or redirect answer out of the final
  // response.
  if (line.starts_with("HTTP/")) {  // a new answer begins (interim, redirect or final)
    exchange->response.headers.clear();
    exchange->response.body.clear();
    exchange->body_bytes = 0;
    exchange->head_done = false;
  } else if (trim(line).empty()) {
    if (!exchange->accept_head()) return 0;
  } else if ((line.front() == ' ' || line.front() == '\t') && !exchange->response.headers.empty()) {
    auto& value = exchange->response.headers.back().value;
    value += ' ';
    value += trim(line);
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    exchange->response.headers.push_back(
        Header{std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
  }
  // Returning anything but the full length makes libcurl abort the transfer.
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  std::size_t length = size * count;
  const Request& request = exchange->request;
  // The cap covers the current answer only, since body_bytes resets at each status line, and it
  // also applies to answers kept in response.body. Example: cap 100, 90 bytes so far, 20 more
  // arriving gives 110, so the transfer stops.
  if (request.max_body_bytes && exchange->body_bytes + length > *request.max_body_bytes) {
    exchange->stopped = ErrorKind::body_too_large;
    return 0;
  }
  exchange->body_bytes += length;
  int code = exchange->status();
  // Only 2xx bodies reach the sink; any other body is kept in response.body so its text is
  // available to the caller.
  if (request.sink && code >= 200 && code <= 299) {
    if (!request.sink(std::string_view(data, length))) {
      exchange->stopped = ErrorKind::sink_failed;
      return 0;
    }
  } else {
    exchange->response.body.append(data, length);
  }
  return length;
}

// Returning non-zero makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK. libcurl calls
// this repeatedly with the same counts, so the user callback runs only when a value changed.
int on_progress(void* user, curl_off_t receive_total, curl_off_t received, curl_off_t send_total, curl_off_t sent) {
  auto* exchange = static_cast<Exchange*>(user);
  if (exchange->request.cancellation.cancelled()) {
    exchange->stopped = ErrorKind::cancelled;
    return 1;
  }
  if (exchange->request.on_progress) {
    Progress now{static_cast<std::uint64_t>(received), static_cast<std::uint64_t>(receive_total),
                 static_cast<std::uint64_t>(sent), static_cast<std::uint64_t>(send_total)};
    if (now.received != exchange->progress.received || now.receive_total != exchange->progress.receive_total ||
        now.sent != exchange->progress.sent || now.send_total != exchange->progress.send_total) {
      exchange->progress = now;
      exchange->request.on_progress(now);
    }
  }
  return 0;
}

// Used only when no callback recorded a reason; any code not listed maps to other.
ErrorKind error_kind(CURLcode code) {
  switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL: return ErrorKind::invalid_address;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return ErrorKind::resolve_failed;
    case CURLE_COULDNT_CONNECT: return ErrorKind::connect_failed;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: return ErrorKind::certificate_rejected;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_SHUTDOWN_FAILED: return ErrorKind::tls_failed;
    case CURLE_OPERATION_TIMEDOUT: return ErrorKind::timed_out;
    case CURLE_SEND_ERROR:
    case CURLE_SEND_FAIL_REWIND:
    case CURLE_READ_ERROR: return ErrorKind::send_failed;
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_WEIRD_SERVER_REPLY: return ErrorKind::receive_failed;
    case CURLE_TOO_MANY_REDIRECTS: return ErrorKind::too_many_redirects;
    case CURLE_ABORTED_BY_CALLBACK: return ErrorKind::cancelled;
    default: return ErrorKind::other;
  }
}

// Adds the request's headers; false when one is not valid in HTTP.
bool add_headers(const Request& request, List& list) {
  // Once the list is non-empty, curl_slist_append returns the same head, so ownership is released
  // first; resetting alone would free the list just given back. On failure the old list stays
  // owned.
  auto add = [&list](const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) return false;
    (void)list.release();
    list.reset(grown);
    return true;
  };
  for (const auto& header : request.headers) {
    if (!is_token(header.name) || !is_field_value(header.value)) return false;
    // libcurl drops a header written "Name:"; "Name;" sends it with an empty value.
    if (!add(header.value.empty() ? header.name + ";" : header.name + ": " + header.value)) return false;
  }
  if (request.bearer_token) {
    // The token is checked like any field value, so it cannot carry a line break into the header
    // block.
    if (!is_field_value(*request.bearer_token) || !add("Authorization: Bearer " + *request.bearer_token)) return false;
  }
  if (const auto* bytes = std::get_if<Bytes>(&request.body)) {
    if (bytes->content_type && !is_field_value(*bytes->content_type)) return false;
    // "Content-Type:" with nothing after the colon removes the content type libcurl would add by
    // default for POSTFIELDS.
    if (!add(bytes->content_type ? "Content-Type: " + *bytes->content_type : std::string("Content-Type:")))
      return false;
  }
  return add("Expect:");  // no 100-continue round trip
}

// Builds the multipart body; file parts are streamed through `exchange.readers`.
Mime build_multipart(CURL* easy, const Multipart& form, Exchange& exchange) {
  // The mime handle is tied to this easy handle; a null result, here or from a failed addpart, is
  // caught by perform.
  Mime mime(curl_mime_init(easy));
  if (!mime) return mime;
  for (const auto& part : form.parts) {
    curl_mimepart* field = curl_mime_addpart(mime.get());
    if (!field) return nullptr;
    curl_mime_name(field, part.name.c_str());
    if (part.file_name) curl_mime_filename(field, part.file_name->c_str());
    if (!part.content_type.empty()) curl_mime_type(field, part.content_type.c_str());
    if (const auto* bytes = std::get_if<std::string>(&part.content)) {
      curl_mime_data(field, bytes->data(), bytes->size());
    } else {
      const auto& file = std::get<FileSlice>(part.content);
      // The reader lives in exchange.readers until the transfer ends, so the pointer given to
      // libcurl stays valid.
      auto& reader = exchange.readers.emplace_back(FileReader{file, 0, &exchange.file_failed});
      // No free callback is passed because the reader belongs to the exchange, not to libcurl.
      curl_mime_data_cb(field, static_cast<curl_off_t>(file.length), read_file_piece, seek_file, nullptr, &reader);
    }
  }
  return mime;
}

// POST with a body, and GET or HEAD without one, use libcurl's own methods; every other case sets
// CUSTOMREQUEST. Example: PUT with Bytes still sends the body as POSTFIELDS, but under the verb
// "PUT"; DELETE with no body also becomes a custom request.
void set_method_and_body(CURL* easy, const Request& request, Mime& mime, Exchange& exchange) {
  bool custom = true;
  if (const auto* bytes = std::get_if<Bytes>(&request.body)) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes->data.size()));
    // libcurl does not copy POSTFIELDS, so the request's bytes must stay alive until the transfer
    // ends.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, bytes->data.data());
    custom = request.method != "POST";
  } else if (const auto* form = std::get_if<Multipart>(&request.body)) {
    mime = build_multipart(easy, *form, exchange);
    curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime.get());
    custom = request.method != "POST";
  } else if (request.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    custom = false;
  } else if (request.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    custom = false;
  }
  if (custom) curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
}

// Every connection libcurl opens is close-on-exec.
int keep_socket_private(void*, curl_socket_t socket, curlsocktype) {
  descriptors::close_on_exec(socket);
  return CURL_SOCKOPT_OK;
}

// The host name of an address `checked_address` gave (IPv6 without brackets).
std::string address_host(const std::string& address) {
  // An address without a host gives an empty name.
  auto parsed = url::parse(address);
  return parsed && parsed->host ? parsed->hostname() : std::string();
}

CURLcode install_trust(CURL*, void* tls_context, void* store) {
  // The set1 call takes its own reference, so one store can serve many contexts; it replaces the
  // context's default store, so no system roots remain.
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(tls_context), static_cast<X509_STORE*>(store));
  return CURLE_OK;
}

// Runs the transfer, checking the cancellation between waits.
CURLcode run(CURL* easy, Exchange& exchange) {
  // Drives the transfer through a multi handle so the loop can check cancellation between waits,
  // even while no callback is running.
  Multi multi(curl_multi_init());
  if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
  CURLcode result = CURLE_OK;
  for (;;) {
    int running = 0;
    // A multi-level failure is reported as CURLE_FAILED_INIT, which error_kind maps to other.
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int left = 0;
      // All queued messages are drained; the result comes from the DONE message of this single
      // handle.
      while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE) result = message->data.result;
      }
      break;
    }
    if (exchange.request.cancellation.cancelled()) {
      exchange.stopped = ErrorKind::cancelled;
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    // Wakes on socket activity or after kPollMilliseconds; its result is not checked.
    curl_multi_poll(multi.get(), nullptr, 0, kPollMilliseconds, nullptr);
  }
  // The easy handle is detached before the Multi deleter runs at return; perform cleans it up
  // later.
  curl_multi_remove_handle(multi.get(), easy);
  return result;
}

}  // namespace

Result Client::perform(const Config& config, const Request& request) {
  init_curl_once();
  const Settings& settings = config.settings;
  auto fail = [](ErrorKind kind) { return Result(std::unexpected(Error{kind})); };

  // The URL is checked against the plain-http policy before any libcurl handle is created.
  auto address = checked_address(request.url, settings.plain_http);
  if (!address) return fail(address.error());
  // The method must be a token because it may be sent verbatim through CUSTOMREQUEST.
  if (!is_token(request.method)) return fail(ErrorKind::other);
  if (request.cancellation.cancelled()) return fail(ErrorKind::cancelled);

  Easy easy(curl_easy_init());
  if (!easy) return fail(ErrorKind::other);
  // Declared after easy, so the exchange, header list and mime are destroyed before the easy
  // handle.
  Exchange exchange(request, settings, easy.get());
  List headers;
  if (!add_headers(request, headers)) return fail(ErrorKind::invalid_header);
  Mime mime;
  set_method_and_body(easy.get(), request, mime, exchange);
  // A failed build_multipart leaves mime null, which is caught here instead of sending an empty
  // form.
  if (std::holds_alternative<Multipart>(request.body) && !mime) return fail(ErrorKind::other);

  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, address->c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  // NOSIGNAL keeps libcurl from using signals for timeouts, which matters when transfers run on
  // several threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, keep_socket_private);
  // libcurl copies string options, so the temporary returned by no_proxy_hosts may be destroyed
  // after this statement.
  curl_easy_setopt(e, CURLOPT_NOPROXY, no_proxy_hosts().c_str());
  if (settings.max_redirects > 0) {
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(settings.max_redirects));
    // Where plain http is refused, a redirect may not downgrade to it either.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR,
                     settings.plain_http == PlainHttp::allowed ? "http,https" : "https");
  } else {
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  }
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout.count()));
  // A per-request timeout overrides the settings' total; with neither, no total limit is set and
  // only the connect timeout applies.
  if (auto limit = request.timeout ? request.timeout : settings.total_timeout) {
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(limit->count()));
  }

  // Trust: the client's store of built-in and extra roots replaces whatever
  // the TLS context starts with; libcurl loads nothing from the system. A
  // request to the host of the settings' host certificate uses the store
  // that holds it as well.
  X509_STORE* trust = config.trust.get();
  // Exact string match of host names. Example: "api.example" matches a host certificate for
  // "api.example" but not "API.example".
  if (settings.host_certificate && address_host(*address) == settings.host_certificate->host) {
    trust = config.host_trust.get();
  }
  // A missing store fails the request before any connection, even for a plain http address.
  if (!trust) return fail(ErrorKind::tls_failed);
  // Clearing both paths keeps libcurl from loading its default CA file or directory.
  curl_easy_setopt(e, CURLOPT_CAINFO, static_cast<char*>(nullptr));
  curl_easy_setopt(e, CURLOPT_CAPATH, static_cast<char*>(nullptr));
  curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, install_trust);
  curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, trust);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);

  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &exchange);
  // The transfer-info callback, and with it cancellation through on_progress, only runs while
  // progress is enabled.
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);

  CURLcode code = run(e, exchange);
  // Success needs both a clean libcurl result and no stop reason from a callback.
  if (code == CURLE_OK && !exchange.stopped) {
    exchange.response.status = exchange.status();
    return std::move(exchange.response);
  }
  Error error;
  // A callback's own reason wins; a file read failure comes next because libcurl reports it with
  // an abort code that error_kind would read as cancelled.
  if (exchange.stopped) {
    error.kind = *exchange.stopped;
  } else if (exchange.file_failed) {
    error.kind = ErrorKind::upload_file_unreadable;
  } else {
    error.kind = error_kind(code);
  }
  // answer_started means a final head had fully arrived, and only then is its status recorded.
  error.answer_started = exchange.head_done;
  if (exchange.head_done) error.status = exchange.status();
  return std::unexpected(error);
}

}  // namespace common::http
