// The agent gateway's composition root: Server::start puts together the connection
// store, the loopback listener, the MCP endpoint and the REST routes.
#include <unistd.h>

#include <fmt/format.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/async/listener.hpp"
#include "common/async/refusal_report.hpp"
#include "common/async/runtime.hpp"
#include "common/io/files.hpp"
#include "common/io/socket_owner.hpp"
#include "common/url/url.hpp"
#include "common/utf8.hpp"
#include "desktop-mcp/api/handler.hpp"
#include "desktop-mcp/http/http_listener.hpp"
#include "desktop-mcp/lib/mcp_endpoint.hpp"
#include "desktop-mcp/lib/server_state.hpp"

namespace desktop_mcp {

namespace {

using tcp = asio::ip::tcp;

constexpr std::size_t kBodyLimit = 524'288;

std::expected<Config, std::string> load_config(const std::filesystem::path& path) {
  auto text = common::files::read_file(path);
  if (!text) {
    if (text.error() == std::errc::no_such_file_or_directory) return Config{};
    return std::unexpected(text.error().message());
  }
  auto config = parse_config(*text);
  if (!config) return std::unexpected(std::move(config.error()));
  return std::move(*config);
}

std::expected<tcp::acceptor, boost::system::error_code> bind_loopback(asio::io_context& io, std::uint16_t port) {
  return common::net::listen(io.get_executor(), tcp::endpoint(asio::ip::address_v4::loopback(), port),
                             {.reuse_address = true});
}

// When the saved port is held by another user's socket, or by a closed
// connection to one, says so on standard error: the text the user is shown
// asks to close other copies of this program, which cannot free it. The
// kernel is asked who holds the port; nothing connects to it, so a listener
// with a full queue or a socket only bound to the port is named at once too.
void tell_foreign_holder(std::uint16_t port) {
  using Kind = common::net::PortHolder::Kind;
  auto holder = common::net::loopback_port_holder(port);
  if (!holder || holder->owner == ::geteuid()) return;
  common::net::report_line(kListenerDiagnostic,
                           holder->kind == Kind::socket
                               ? fmt::format("the saved port {} is held by another user (uid {})", port, holder->owner)
                               : fmt::format("the saved port {} is held by a closed connection to another user's "
                                             "socket (uid {})",
                                             port, holder->owner));
}

constexpr std::string_view kApiPrefix = "/api/v1/";

// The path of a request target, without its query.
std::string_view path_of(std::string_view target) { return target.substr(0, target.find('?')); }

// The raw query of a request target: none without "?", empty for a bare "?".
std::optional<std::string_view> query_of(std::string_view target) {
  auto mark = target.find('?');
  if (mark == std::string_view::npos) return std::nullopt;
  return target.substr(mark + 1);
}

HttpResponse plain(unsigned status, std::string text) {
  return HttpResponse{status, {{"content-type", "text/plain; charset=utf-8"}}, std::move(text)};
}

// The percent-decoded rest of a path under "/api/v1/", or the refusal of a
// path that has none (404) or that is not UTF-8 text once decoded (400).
std::expected<std::string, HttpResponse> rest_path(std::string_view target) {
  const std::string_view raw_path = path_of(target).substr(kApiPrefix.size());
  if (raw_path.empty()) return std::unexpected(plain(404, "not found"));
  std::string path = common::url::percent_decode(raw_path);
  if (!common::text::is_valid_utf8(path)) return std::unexpected(plain(400, "invalid path encoding"));
  return path;
}

// Everything a request's head decides, before its body is read: the route,
// and for both agent interfaces the Host, Origin and token checks.
std::optional<HttpResponse> admit(const Server& server, const HttpRequest& head) {
  const std::string_view path = path_of(head.target);
  if (path == "/mcp") {
    if (auto token = authenticate(server, head); !token)
      return refusal(token.error(), HttpResponse{token.error(), {}, {}});
    return std::nullopt;
  }
  if (!path.starts_with(kApiPrefix)) return plain(404, "not found");
  if (auto rest = rest_path(head.target); !rest) return std::move(rest.error());
  if (auto token = authenticate(server, head); !token) return api::refused_caller(token.error());
  return std::nullopt;
}

asio::awaitable<HttpResponse> rest(const Server& server, const HttpRequest& request) {
  auto path = rest_path(request.target);
  if (!path) co_return std::move(path.error());
  auto answer = api::call(server, *path, query_of(request.target), request);
  co_return co_await std::move(answer);
}

HttpService service(Server server) {
  HttpService routes;
  routes.admit = [server](const HttpRequest& head) { return admit(server, head); };
  routes.handle = [server](HttpRequest request) -> asio::awaitable<HttpResponse> {
    const std::string_view path = path_of(request.target);
    if (path == "/mcp") co_return co_await endpoint(server, std::move(request));
    if (path.starts_with(kApiPrefix)) {
      const Server self = server;
      auto answer = rest(self, request);
      co_return co_await std::move(answer);
    }
    co_return plain(404, "not found");
  };
  return routes;
}

}  // namespace

asio::awaitable<std::expected<Server, std::string>> Server::start(common::Runtime& runtime, std::filesystem::path path,
                                                                  Timings timings) {
  auto config = co_await runtime.blocking([&path] { return load_config(path); });
  if (!config) co_return std::unexpected(std::move(config.error()));

  auto acceptor = bind_loopback(runtime.io(), config->port);
  if (!acceptor) {
    if (acceptor.error() == asio::error::address_in_use) tell_foreign_holder(config->port);
    co_return std::unexpected(acceptor.error().message());
  }
  boost::system::error_code error;
  auto local = acceptor->local_endpoint(error);
  if (error) co_return std::unexpected(error.message());
  config->port = local.port();

  const std::string text = write_config(*config);
  auto saved = co_await runtime.blocking([&path, &text] { return save_private(path, text); });
  if (!saved) co_return std::unexpected(std::move(saved.error()));

  Server server(std::make_shared<Inner>(runtime.executor(), std::move(path), std::move(*config), timings));
  serve_http(std::move(*acceptor), service(server), HttpLimits{.body_limit = kBodyLimit});
  co_return server;
}

}  // namespace desktop_mcp
