// HTTP client for the organisation's service and the storage it hands out:
// libcurl transfers run on the runtime's blocking pool and are awaited.
//
//   common::http::Client client(runtime, settings);
//   auto answer = co_await client.send(common::http::Request::get(url).with_bearer(token));
//   if (!answer) co_return fail(answer.error().text());
//
// Redirects are handed back unless the settings allow following them. Every
// request may cap the answer's body (enforced while receiving), stream a 2xx
// body into a sink, report progress, and be cancelled: through its
// `Cancellation`, or by cancelling the awaiting operation. To watch something
// while a request runs, race it against a watcher coroutine that returns when
// the request must stop (it loops on its own timer, so the request is never
// restarted); the send is then cancelled:
//
//   using namespace boost::asio::experimental::awaitable_operators;
//   auto outcome = co_await (client.send(request) || stop_when_revoked());
//   if (outcome.index() == 1) ...  // stopped by the watcher
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <openssl/types.h>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <nlohmann/json_fwd.hpp>

#include "common/async/runtime.hpp"

namespace common::http {

// Whether plain `http:` may be used. Clients that carry bearer tokens or
// profile data use `loopback_only`, so such requests never leave the machine
// unencrypted (127.0.0.0/8, [::1] and localhost stay allowed for local
// services and tests).
enum class PlainHttp { allowed, loopback_only };

struct HostCertificate {
  std::string host;  // host name as an address writes it, without port ("127.0.0.1", "localhost")
  std::string pem;   // the server's own certificate
};

struct Settings {
  // Redirects followed before the answer is handed back; 0 hands every
  // redirect answer to the caller unchanged and never requests its target.
  int max_redirects = 0;
  std::chrono::milliseconds connect_timeout{30'000};
  // Limit for the whole exchange, from connecting until the body has been
  // received; none means no limit. A request may set its own.
  std::optional<std::chrono::milliseconds> total_timeout;
  // PEM certificates trusted in addition to the built-in public roots
  // (normalised by `certificates_from_pem`). The system store is never used.
  std::string extra_roots_pem;
  PlainHttp plain_http = PlainHttp::allowed;
  // A server certificate trusted as it is, for requests to one host alone
  // (matched on the host name, any port); other hosts never see it.
  std::optional<HostCertificate> host_certificate;
};

struct Header {
  std::string name;
  std::string value;
};
using Headers = std::vector<Header>;

// The first header named `name` (ASCII case-insensitive).
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name);

// An open file sent as a body part: `length` bytes from offset 0, read with
// pread in pieces of at most 4096 bytes. The descriptor is borrowed and must
// stay open until the request has finished.
struct FileSlice {
  int fd = -1;
  std::uint64_t length = 0;
};

struct Part {
  std::string name;
  std::optional<std::string> file_name;
  std::string content_type;                      // empty: none declared
  std::variant<std::string, FileSlice> content;  // bytes in memory, or a file streamed from disk
};

// multipart/form-data; the boundary and the total length come from the encoder.
struct Multipart {
  std::vector<Part> parts;
};

// A body sent from memory with its length. Without a content type the request
// carries no Content-Type header at all.
struct Bytes {
  std::string data;
  std::optional<std::string> content_type;
};

using Body = std::variant<std::monostate, Bytes, Multipart>;

// Byte counts of a running transfer; totals are 0 while unknown.
struct Progress {
  std::uint64_t received = 0;
  std::uint64_t receive_total = 0;
  std::uint64_t sent = 0;
  std::uint64_t send_total = 0;
};

// A cancellation flag shared between the requester and the transfer. Copies
// share one flag; a cancelled transfer ends within about 100 ms.
class Cancellation {
 public:
  Cancellation() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
  void cancel() const { flag_->store(true); }
  bool cancelled() const { return flag_->load(); }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

// Receives a 2xx body chunk by chunk on the blocking pool; returning false
// stops the transfer with `ErrorKind::sink_failed`.
using Sink = std::function<bool(std::string_view chunk)>;

struct Request {
  std::string method = "GET";
  std::string url;  // absolute http or https URL
  Headers headers;
  Body body;
  // Sent as "Authorization: Bearer <token>"; never part of any text the client produces.
  std::optional<std::string> bearer_token;
  // The answer's body may hold at most this many bytes: a declared length
  // above it fails before the body is read, a body growing past it is cut off.
  std::optional<std::uint64_t> max_body_bytes;
  // When set, a 2xx body goes here instead of `Response::body`; other answers'
  // bodies are still kept in `Response::body` for their error texts.
  Sink sink;
  // Called on the blocking pool whenever a byte count changes.
  std::function<void(const Progress&)> on_progress;
  Cancellation cancellation;
  // Overrides `Settings::total_timeout` for this request.
  std::optional<std::chrono::milliseconds> timeout;

  static Request get(std::string url);
  // A compact JSON body with the content type application/json (object
  // members in ascending key order).
  static Request json(std::string method, std::string url, const nlohmann::json& body);
  Request& with_bearer(std::string token) &;
  Request&& with_bearer(std::string token) &&;
};

struct Response {
  int status = 0;
  Headers headers;   // the answer's headers as received
  std::string body;  // the whole body, unless a sink took it

  std::optional<std::string_view> header(std::string_view name) const { return find_header(headers, name); }
  bool success() const { return status >= 200 && status <= 299; }
};

enum class ErrorKind {
  invalid_address,   // not an absolute http or https URL
  insecure_address,  // plain http to a host that is not loopback, where refused
  invalid_header,    // a header name or value that is not valid in HTTP
  resolve_failed,
  connect_failed,
  certificate_rejected,  // the server's certificate does not chain to a trusted root
  tls_failed,
  timed_out,
  send_failed,
  upload_file_unreadable,
  receive_failed,  // connection broken or closed while waiting for or reading the answer
  body_too_large,
  sink_failed,
  too_many_redirects,
  cancelled,
  other,
};

// A failed exchange. The text is fixed per kind: it never holds a host, an
// address, a header or libcurl's own message.
struct Error {
  ErrorKind kind = ErrorKind::other;
  // The answer's head had arrived (its status is `status`) when the body
  // failed; false when the exchange failed before any answer.
  bool answer_started = false;
  int status = 0;

  std::string text() const;
};

using Result = std::expected<Response, Error>;

class Client {
 public:
  Client(Runtime& runtime, Settings settings);

  // Performs `request` on the runtime's blocking pool. The awaiting
  // operation's cancellation (terminal or partial) cancels the transfer.
  asio::awaitable<Result> send(Request request);

  template <class CompletionToken>
  auto async_send(Request request, CompletionToken&& token) {
    return asio::async_initiate<CompletionToken, void(Result)>(
        [config = config_, pool = runtime_->blocking_executor()](auto handler, Request request) mutable {
          auto slot = asio::get_associated_cancellation_slot(handler);
          if (slot.is_connected()) {
            slot.assign([cancellation = request.cancellation](asio::cancellation_type) { cancellation.cancel(); });
          }
          auto work = asio::make_work_guard(asio::get_associated_executor(handler));
          asio::post(pool, [config = std::move(config), request = std::move(request), work = std::move(work),
                            handler = std::move(handler)]() mutable {
            Result result = perform(*config, request);
            auto executor = work.get_executor();
            asio::dispatch(executor, [handler = std::move(handler), result = std::move(result)]() mutable {
              std::move(handler)(std::move(result));
            });
          });
        },
        token, std::move(request));
  }

  // Performs `request` on the calling thread (already on the blocking pool).
  Result perform_blocking(const Request& request) const { return perform(*config_, request); }

  const Settings& settings() const { return config_->settings; }

 private:
  struct Config {
    Settings settings;
    std::shared_ptr<X509_STORE> trust;  // built-in roots and the extra ones
    // `trust` plus the host certificate, for requests to its host.
    std::shared_ptr<X509_STORE> host_trust;
  };
  static Result perform(const Config& config, const Request& request);

  Runtime* runtime_;
  std::shared_ptr<const Config> config_;
};

}  // namespace common::http
