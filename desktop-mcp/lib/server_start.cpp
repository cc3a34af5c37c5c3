// Start-up: the connection store, the loopback listener and the routes.
#include <fmt/format.h>

#include <boost/asio/ip/tcp.hpp>

#include "common/files.hpp"
#include "common/runtime.hpp"
#include "desktop-mcp/lib/http_listener.hpp"
#include "desktop-mcp/lib/mcp_endpoint.hpp"
#include "desktop-mcp/lib/server_state.hpp"

namespace desktop_mcp {

namespace {

using tcp = asio::ip::tcp;

// The largest request body `serve_http` accepts, 512 KiB.
constexpr std::size_t kBodyLimit = 524'288;
// The listen backlog passed to the acceptor.
constexpr int kBacklog = 128;

std::expected<Config, std::string> load_config(const std::filesystem::path& path) {
  auto text = common::files::read_file(path);
  if (!text) {
    // A missing store means a first start with a default Config. Any other read error, or a store
    // that does not parse, fails the start.
    if (text.error() == std::errc::no_such_file_or_directory) return Config{};
    return std::unexpected(text.error().message());
  }
  auto config = parse_config(*text);
  if (!config) return std::unexpected(std::move(config.error()));
  return std::move(*config);
}

std::expected<tcp::acceptor, std::string> bind_loopback(asio::io_context& io, std::uint16_t port) {
  tcp::acceptor acceptor(io);
  boost::system::error_code error;
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
  acceptor.open(endpoint.protocol(), error);
  // Each step runs only if the previous one succeeded, and the first error's message is returned.
  // Address reuse is set before the bind.
  if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(kBacklog, error);
  if (error) return std::unexpected(error.message());
  return acceptor;
}

// The path of a request target, without its query.
std::string_view path_of(std::string_view target) { return target.substr(0, target.find('?')); }

// Only the path "/mcp", whatever its query, reaches `endpoint`. Every other target gets a
// plain-text 404.
HttpHandler router(Server server) {
  return [server](HttpRequest request) -> asio::awaitable<HttpResponse> {
    if (path_of(request.target) == "/mcp") co_return co_await endpoint(server, std::move(request));
    co_return HttpResponse{404, {{"content-type", "text/plain; charset=utf-8"}}, "not found"};
  };
}

}  // namespace

asio::awaitable<std::expected<Server, std::string>> Server::start(common::Runtime& runtime,
                                                                  std::filesystem::path path, Timings timings) {
  // Named work items: GCC 12 mishandles lambda temporaries inside co_await.
  auto load = [&path] { return load_config(path); };
  // The store is read on the runtime's blocking pool, not on the I/O executor.
  auto config = co_await runtime.blocking(load);
  if (!config) co_return std::unexpected(std::move(config.error()));

  auto acceptor = bind_loopback(runtime.io(), config->port);
  if (!acceptor) co_return std::unexpected(std::move(acceptor.error()));
  boost::system::error_code error;
  auto local = acceptor->local_endpoint(error);
  if (error) co_return std::unexpected(error.message());
  // With a stored port of 0, the system picks a port. Writing the bound port back lets the next
  // start bind the same one, so the URLs already handed to clients keep working.
  config->port = local.port();

  const std::string text = write_config(*config);
  auto save = [&path, &text] { return save_private(path, text); };
  auto saved = co_await runtime.blocking(save);
  if (!saved) co_return std::unexpected(std::move(saved.error()));

  // The state is built only after the save succeeds. The router holds its own copy of the handle
  // while `serve_http` accepts connections.
  Server server(std::make_shared<Inner>(runtime.executor(), std::move(path), std::move(*config), timings));
  serve_http(std::move(*acceptor), router(server), kBodyLimit);
  co_return server;
}

}  // namespace desktop_mcp
