/*
 * Two proxy commands that each read the account's connection record from the invocation and use
 * the configured proxy settings. One only proves that a local gateway can start for that
 * connection. The other asks the engine what exit a named provider reports for it.
 */
#include "apps/desktop/shell/commands/proxy.hpp"

#include "apps/desktop/shell/lib/arguments.hpp"
#include "apps/desktop/shell/state/config.hpp"
#include "browser-protocol/records.hpp"
#include "runtime-engine/proxy/lookup.hpp"
#include "runtime-engine/proxy/proxy_gateway.hpp"

namespace shell::commands {

namespace proxy = runtime_engine::proxy;

Command test_local_proxy() {
  return task_command("test_local_proxy", [](Context& ctx, Invocation inv) -> boost::asio::awaitable<Outcome> {
    auto connection = read_argument(inv, "connection", browser_protocol::read_connection);
    if (!connection) co_return std::unexpected(std::move(connection).error());
    auto started = co_await proxy::ProxyGateway::start(*connection, ctx.states.get<Config>().proxy);
    if (!started) co_return reject(CommandError::from(started.error()));
    // A started result holding no gateway means the connection has no proxy. It becomes an
    // "unavailable" rejection, so a direct connection never passes the test.
    if (!*started) co_return reject(CommandError::from(proxy::unavailable("account is not using a proxy")));
    started->reset();  // only the start was in question: close it at once
    co_return OrderedJson(nullptr);
  });
}

Command lookup_proxy_exit() {
  return task_command("lookup_proxy_exit", [](Context& ctx, Invocation inv) -> boost::asio::awaitable<Outcome> {
    auto connection = read_argument(inv, "connection", browser_protocol::read_connection);
    if (!connection) co_return std::unexpected(std::move(connection).error());
    auto provider = read_argument(inv, "provider", common::json::read_string);
    if (!provider) co_return std::unexpected(std::move(provider).error());
    auto answer =
        co_await proxy::lookup_proxy_exit(ctx.runtime, *connection, *provider, ctx.states.get<Config>().proxy);
    if (!answer) co_return reject(CommandError::from(answer.error()));
    co_return OrderedJson(std::move(*answer));
  });
}

}  // namespace shell::commands
