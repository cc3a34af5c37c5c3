/*
 * Turns an account's proxy connection into a local gateway. `validate` checks the proxy fields and
 * builds the `Upstream`; `start` proves it with a preflight raced against an 8-second timer, then
 * binds a loopback listener and hands it to a `Hub`. The hub's accept loop enrolls each accepted
 * socket as a `Connection` on its own strand and spawns `serve` for it, and the task leaves the
 * hub's table when it ends. The table holds only weak pointers, so each connection lives as long
 * as its task. Closing the hub, from the gateway's destructor or move assignment, posts the
 * listener's close and each live connection's close onto their own executors.
 */
#include "runtime-engine/proxy/gateway.hpp"

#include <chrono>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>

#include "runtime-engine/proxy/connection.hpp"

namespace runtime_engine::proxy {

namespace {

using namespace boost::asio::experimental::awaitable_operators;

// Bounds the whole preflight; when the timer wins the race, `start` fails with the timeout
// message.
constexpr auto kPreflightLimit = std::chrono::seconds(8);

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Also true for an empty string, so both "" and a host of only tabs or line breaks fail the host
// check.
bool trimmed_empty(const std::string& text) {
  for (char c : text) {
    if (!is_blank(c)) return false;
  }
  return true;
}

// The checks of a proxied connection, in order; the upstream they describe.
std::expected<Upstream, RuntimeError> validate(const browser_protocol::ProxyConnection& proxy) {
  Upstream upstream;
  // Only these three type strings are accepted, matched exactly; "HTTP" or "socks4" ends in the
  // unsupported-type error.
  if (proxy.proxy_type == "http") {
    upstream.kind = UpstreamKind::http;
  } else if (proxy.proxy_type == "https") {
    upstream.kind = UpstreamKind::https;
  } else if (proxy.proxy_type == "socks5") {
    upstream.kind = UpstreamKind::socks5;
  } else {
    return std::unexpected(unavailable("unsupported proxy type"));
  }
  // Port 0 counts as missing, just as a blank host does.
  if (trimmed_empty(proxy.host) || proxy.port == 0) return std::unexpected(unavailable("proxy host or port is missing"));
  // Exactly one of the two being present is refused; both absent means an upstream without
  // credentials.
  if (proxy.username.has_value() != proxy.password.has_value()) {
    return std::unexpected(unavailable("proxy username and password must be provided together"));
  }
  upstream.host = proxy.host;
  upstream.port = proxy.port;
  if (proxy.username) upstream.credentials = Credentials{*proxy.username, *proxy.password};
  // Only the TLS kind gets a context; the other kinds leave `tls` as constructed.
  if (upstream.kind == UpstreamKind::https) upstream.tls = system_tls_context();
  return upstream;
}

}  // namespace

// The listener and the live connections of one gateway. The accept task and
// every connection task hold it; the gateway's owner closes it.
class ProxyGateway::Hub : public std::enable_shared_from_this<ProxyGateway::Hub> {
 public:
  Hub(asio::any_io_executor executor, tcp::acceptor acceptor)
      : executor_(std::move(executor)), acceptor_(std::move(acceptor)) {}

  // Accepts until the listener closes; each connection runs on its own strand.
  asio::awaitable<void> accept_loop(std::shared_ptr<const Upstream> upstream) {
    // Held for the whole loop and copied into each connection task, so the hub outlives the
    // gateway object while any of them still runs.
    auto self = shared_from_this();
    for (;;) {
      // Each accepted socket is bound to a fresh strand, so connections run apart from each other
      // and from the listener's strand.
      auto [ec, socket] = co_await acceptor_.async_accept(asio::make_strand(executor_), use_tuple);
      // Any accept error ends the loop, including the one that the listener's close produces.
      if (ec) break;
      error_code ignored;
      // Turning off Nagle's delay may fail; the connection is served either way.
      socket.set_option(tcp::no_delay(true), ignored);
      auto connection = std::make_shared<Connection>(std::move(socket));
      // A hub that is already closed refuses the connection, and the loop stops without serving
      // it.
      if (!enroll(connection)) break;
      asio::co_spawn(
          connection->browser.socket().get_executor(),
          [self, connection, upstream]() -> asio::awaitable<void> {
            co_await serve(connection, upstream);
            // The entry is erased only after `serve` returns, so a `close` before then still finds
            // and closes the connection.
            self->leave(connection.get());
          },
          asio::detached);
    }
    // A second call is harmless, because `close` returns at once when `closed_` is already set.
    close();
  }

  // Closes the listener and every live connection. Idempotent.
  void close() {
    // Strong pointers are taken under the lock and used after it, so no connection's close runs
    // while the mutex is held.
    std::vector<std::shared_ptr<Connection>> live;
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;
      closed_ = true;
      for (auto& [key, weak] : connections_) {
        if (auto connection = weak.lock()) live.push_back(std::move(connection));
      }
      // Cleared so that later `leave` calls find nothing; those tasks still end on their own.
      connections_.clear();
    }
    // Posted rather than done here, because the acceptor belongs to the strand the accept loop
    // runs on, and `close` may be called from another thread.
    asio::post(acceptor_.get_executor(), [self = shared_from_this()] {
      error_code ignored;
      self->acceptor_.close(ignored);
    });
    for (auto& connection : live) {
      // Each close runs on its connection's strand, the only place a `Connection` is touched.
      asio::post(connection->browser.socket().get_executor(), [connection] { connection->close(); });
    }
  }

 private:
  bool enroll(const std::shared_ptr<Connection>& connection) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    // Keyed by the raw address; the weak pointer keeps no connection alive.
    connections_.emplace(connection.get(), connection);
    return true;
  }

  void leave(Connection* connection) {
    std::lock_guard lock(mutex_);
    connections_.erase(connection);
  }

  asio::any_io_executor executor_;
  tcp::acceptor acceptor_;
  std::mutex mutex_;
  bool closed_ = false;
  std::unordered_map<Connection*, std::weak_ptr<Connection>> connections_;
};

RuntimeError unavailable(std::string message) { return RuntimeError::proxy_unavailable(std::move(message)); }

ProxyGateway::ProxyGateway(std::string url, std::shared_ptr<Hub> hub) : url_(std::move(url)), hub_(std::move(hub)) {}
ProxyGateway::ProxyGateway(ProxyGateway&&) noexcept = default;

ProxyGateway& ProxyGateway::operator=(ProxyGateway&& other) noexcept {
  if (this != &other) {
    // The hub being replaced is closed first, so its listener and connections do not outlive their
    // owner.
    if (hub_) hub_->close();
    url_ = std::move(other.url_);
    hub_ = std::move(other.hub_);
  }
  return *this;
}

ProxyGateway::~ProxyGateway() {
  // A moved-from gateway has no hub and closes nothing.
  if (hub_) hub_->close();
}

asio::awaitable<std::expected<std::optional<ProxyGateway>, RuntimeError>> ProxyGateway::start(
    const browser_protocol::ConnectionConfig& connection, const ProxyEndpoints& endpoints) {
  const auto* proxy = std::get_if<browser_protocol::ProxyConnection>(&connection);
  // A configuration that is not a proxy succeeds with no gateway, not with an error.
  if (!proxy) co_return std::optional<ProxyGateway>{};
  auto validated = validate(*proxy);
  if (!validated) co_return std::unexpected(std::move(validated).error());
  auto upstream = std::make_shared<const Upstream>(std::move(*validated));

  auto executor = co_await asio::this_coro::executor;
  asio::steady_timer limit(executor, kPreflightLimit);
  // The `||` operator runs both and cancels the loser; index 0 holds the preflight's result and
  // index 1 the timer's.
  auto checked = co_await (preflight(*upstream, endpoints.check_host, endpoints.check_port) ||
                           limit.async_wait(asio::use_awaitable));
  if (checked.index() == 1) co_return std::unexpected(unavailable("proxy authentication check timed out"));
  if (auto& outcome = std::get<0>(checked); !outcome) co_return std::unexpected(unavailable(std::move(outcome).error()));

  auto strand = asio::make_strand(executor);
  tcp::acceptor acceptor(strand);
  error_code ec;
  // Port 0 lets the system choose a free port; binding to loopback keeps the gateway reachable
  // only from this machine.
  const tcp::endpoint loopback(asio::ip::make_address_v4("127.0.0.1"), 0);
  acceptor.open(loopback.protocol(), ec);
  if (!ec) acceptor.bind(loopback, ec);
  // Each step runs only if the one before it succeeded, so `ec` carries the first failure.
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) co_return std::unexpected(unavailable(ec.message()));
  auto bound = acceptor.local_endpoint(ec);
  if (ec) co_return std::unexpected(unavailable(ec.message()));

  auto hub = std::make_shared<Hub>(executor, std::move(acceptor));
  // Spawned on the acceptor's strand, the same strand that `close` posts the acceptor's close to.
  asio::co_spawn(strand, hub->accept_loop(upstream), asio::detached);
  co_return ProxyGateway("http://" + bound.address().to_string() + ":" + std::to_string(bound.port()), std::move(hub));
}

}  // namespace runtime_engine::proxy
