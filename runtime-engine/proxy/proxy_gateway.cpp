#include "runtime-engine/proxy/proxy_gateway.hpp"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <system_error>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "common/async/listener.hpp"
#include "common/async/own_user_accept.hpp"
#include "runtime-engine/proxy/connection.hpp"

namespace runtime_engine::proxy {

namespace {

using namespace boost::asio::experimental::awaitable_operators;

constexpr auto kPreflightLimit = std::chrono::seconds(8);

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool trimmed_empty(const std::string& text) {
  for (char c : text) {
    if (!is_blank(c)) return false;
  }
  return true;
}

// The checks of a proxied connection, in order; the upstream they describe.
std::expected<Upstream, RuntimeError> validate(const browser_protocol::ProxyConnection& proxy) {
  Upstream upstream;
  if (proxy.proxy_type == "http") {
    upstream.kind = UpstreamKind::http;
  } else if (proxy.proxy_type == "https") {
    upstream.kind = UpstreamKind::https;
  } else if (proxy.proxy_type == "socks5") {
    upstream.kind = UpstreamKind::socks5;
  } else {
    return std::unexpected(unavailable("unsupported proxy type"));
  }
  if (trimmed_empty(proxy.host) || proxy.port == 0)
    return std::unexpected(unavailable("proxy host or port is missing"));
  if (proxy.username.has_value() != proxy.password.has_value()) {
    return std::unexpected(unavailable("proxy username and password must be provided together"));
  }
  upstream.host = proxy.host;
  upstream.port = proxy.port;
  if (proxy.username) upstream.credentials = Credentials{*proxy.username, *proxy.password};
  if (upstream.kind == UpstreamKind::https) upstream.tls = system_tls_context();
  return upstream;
}

}  // namespace

// The event loop of one gateway: a thread of its own runs the accept task and
// every connection, so each connection's work runs where its sockets complete
// and never waits for a hand-off between threads. Stopping the loop and
// destroying it (with every task it still holds) closes the listener and
// every browser and upstream connection at once.
class ProxyGateway::Hub {
 public:
  Hub() : context_(1) {}
  ~Hub() { stop(); }
  Hub(const Hub&) = delete;
  Hub& operator=(const Hub&) = delete;

  asio::any_io_executor executor() { return context_.get_executor(); }

  // Starts the accept task on the loop and the loop's thread; the system's
  // text when no thread can be started.
  Result<void> run(tcp::acceptor acceptor, std::shared_ptr<const Upstream> upstream, GatewayLimits limits) {
    asio::co_spawn(context_, accept_loop(std::move(acceptor), std::move(upstream), limits), asio::detached);
    try {
      thread_ = std::thread([this] {
        // The relay splices into sockets, which raises SIGPIPE on a reset
        // connection; on this thread it stays pending and harmless.
        sigset_t pipe_only;
        sigemptyset(&pipe_only);
        sigaddset(&pipe_only, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_only, nullptr);
        context_.run();
      });
    } catch (const std::system_error& error) {
      return std::unexpected(Failure(error.what()));
    }
    return {};
  }

  // Ends the loop's thread; the tasks go with the loop. Idempotent.
  void stop() {
    context_.stop();
    if (thread_.joinable()) thread_.join();
  }

 private:
  // Accepts until accepting fails for good (a passing shortage of
  // descriptors or buffers is waited out, so the browser does not lose its
  // network until a restart); then the listener closes and the connections
  // being served go on. A connection of another user is closed at once; the
  // program's own count against the ceiling.
  static asio::awaitable<void> accept_loop(tcp::acceptor acceptor, std::shared_ptr<const Upstream> upstream,
                                           GatewayLimits limits) {
    OpenConnections open(limits.open_connections, limits.untold_tunnel_quiet);
    // In batches, so that a flood of connections (another user's included)
    // never holds up the tunnels this loop also runs.
    common::net::OwnUserAccept accepting(acceptor);
    for (;;) {
      auto accepted = co_await accepting.next();
      if (!accepted) break;
      auto connection = std::make_shared<Connection>(std::move(*accepted));
      switch (open.admit(connection)) {
        case Admission::served:
          asio::co_spawn(acceptor.get_executor(), serve(std::move(connection), upstream, limits.request_head),
                         asio::detached);
          break;
        case Admission::refused:
          asio::co_spawn(acceptor.get_executor(), refuse(std::move(connection)), asio::detached);
          break;
        case Admission::dropped: connection->close(); break;
      }
    }
  }

  asio::io_context context_;
  std::thread thread_;
};

RuntimeError unavailable(std::string message) { return RuntimeError::proxy_unavailable(std::move(message)); }

ProxyGateway::ProxyGateway(std::string url, std::shared_ptr<Hub> hub) : url_(std::move(url)), hub_(std::move(hub)) {}
ProxyGateway::ProxyGateway(ProxyGateway&&) noexcept = default;

ProxyGateway& ProxyGateway::operator=(ProxyGateway&& other) noexcept {
  if (this != &other) {
    if (hub_) hub_->stop();
    url_ = std::move(other.url_);
    hub_ = std::move(other.hub_);
  }
  return *this;
}

ProxyGateway::~ProxyGateway() {
  if (hub_) hub_->stop();
}

asio::awaitable<std::expected<std::optional<ProxyGateway>, RuntimeError>> ProxyGateway::start(
    const browser_protocol::ConnectionConfig& connection, const ProxyEndpoints& endpoints, GatewayLimits limits) {
  const auto* proxy = std::get_if<browser_protocol::ProxyConnection>(&connection);
  if (!proxy) co_return std::optional<ProxyGateway>{};
  auto validated = validate(*proxy);
  if (!validated) co_return std::unexpected(std::move(validated).error());
  auto upstream = std::make_shared<const Upstream>(std::move(*validated));

  auto executor = co_await asio::this_coro::executor;
  asio::steady_timer limit(executor, kPreflightLimit);
  auto checked = co_await (preflight(*upstream, endpoints.check_host, endpoints.check_port) ||
                           limit.async_wait(asio::use_awaitable));
  if (checked.index() == 1) co_return std::unexpected(unavailable("proxy authentication check timed out"));
  if (auto& outcome = std::get<0>(checked); !outcome)
    co_return std::unexpected(unavailable(std::move(outcome).error()));

  auto hub = std::make_shared<Hub>();
  // Browser connections inherit send coalescing off from the listener.
  common::net::ListenOptions options;
  options.no_delay = true;
  auto listening =
      common::net::listen(hub->executor(), tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0), options);
  if (!listening) co_return std::unexpected(unavailable(listening.error().message()));
  tcp::acceptor acceptor = std::move(*listening);
  error_code ec;
  auto bound = acceptor.local_endpoint(ec);
  if (ec) co_return std::unexpected(unavailable(ec.message()));

  if (auto running = hub->run(std::move(acceptor), upstream, limits); !running) {
    co_return std::unexpected(unavailable(std::move(running).error()));
  }
  co_return ProxyGateway("http://" + bound.address().to_string() + ":" + std::to_string(bound.port()), std::move(hub));
}

}  // namespace runtime_engine::proxy
