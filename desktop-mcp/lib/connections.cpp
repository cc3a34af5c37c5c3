// Agent connections: connecting and revoking clients, with their installation
// into Claude Code and Codex.
#include <array>
#include <set>

#include "common/uuid.hpp"
#include "desktop-mcp/install/codex.hpp"
#include "desktop-mcp/lib/server_state.hpp"

namespace desktop_mcp {

namespace {

// The only client names `known_client` accepts. Both `connect` and `revoke` refuse any other name
// before they take a lock or read the store.
constexpr std::array<std::string_view, 4> kClients{"claude", "codex", "other", "api"};
constexpr std::string_view kUnsupported = "不支持的客户端";
constexpr std::string_view kIdentityChanged = "登录状态已变化，请重新连接";
constexpr std::string_view kConnectUnsaved = "无法保存 MCP 连接配置";
constexpr std::string_view kRevokeUnsaved = "无法保存撤销状态";

bool known_client(std::string_view client) {
  return std::find(kClients.begin(), kClients.end(), client) != kClients.end();
}

// 64 lower-case hexadecimal digits from two random UUIDs.
std::string new_token() { return common::uuid_v4().to_simple() + common::uuid_v4().to_simple(); }

std::string gateway_address(std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port) + "/mcp"; }

// "other" gets a ready mcpServers entry that points at the gateway with the bearer header. "api"
// gets the REST base URL with the same header. "claude" and "codex" were configured by
// `install_link`, so they get only {"connected": true} and the token is not returned to them.
Json connection_data(std::string_view client, std::uint16_t port, const std::string& token) {
  const Json headers{{"Authorization", "Bearer " + token}};
  if (client == "other") {
    return Json{
        {"mcpServers", {{"ostrelin", {{"headers", headers}, {"type", "http"}, {"url", gateway_address(port)}}}}}};
  }
  if (client == "api") {
    return Json{{"baseUrl", "http://127.0.0.1:" + std::to_string(port) + "/api/v1"}, {"headers", headers}};
  }
  return Json{{"connected", true}};
}

// Installs the link into the client's agent tool ("other" and "api" have none).
asio::awaitable<std::expected<void, std::string>> install_link(std::string_view client, const std::string& token,
                                                               const std::string& url,
                                                               const install::ClaudeLimits& limits) {
  // The executable is looked up first. A failed lookup returns its error text, otherwise the
  // install run's own result is returned unchanged.
  if (client == "claude") {
    auto program = install::claude_executable();
    if (!program) co_return std::unexpected(std::move(program.error()));
    auto installed = co_await install::claude_at(*program, token, url, limits);
    co_return installed;
  }
  // This is called without awaiting, and its result is returned as is.
  if (client == "codex") co_return install::codex(url, token);
  // "other" and "api" have nothing to install, so this is success.
  co_return std::expected<void, std::string>();
}

// Every outcome is discarded. A missing executable skips removal and the codex removal result is
// voided, so this step never makes `revoke` fail.
asio::awaitable<void> uninstall_link(std::string_view client, const install::ClaudeLimits& limits) {
  if (client == "claude") {
    auto program = install::claude_executable();
    if (program) co_await install::remove_claude_at(*program, limits);
  } else if (client == "codex") {
    (void)install::remove_codex();
  }
}

}  // namespace

asio::awaitable<std::expected<Json, std::string>> Server::connect(std::string client) const {
  if (!known_client(client)) co_return std::unexpected(std::string(kUnsupported));
  // Holding a copy of the shared state keeps it alive across every suspension below, whatever
  // happens to this handle.
  const auto keep = inner_;
  Inner& inner = *keep;
  // Serializes this call with other connects and revokes, so two of them cannot both copy the
  // config and then overwrite each other's result.
  auto guard = co_await inner.connect_lock.lock();

  auto signed_in = identity();
  if (!signed_in) co_return std::unexpected(std::move(signed_in.error()));
  // Works on a copy, so the slow install and save run with no config lock held. Readers keep the
  // old config until the swap below.
  Config copy;
  {
    std::shared_lock lock(inner.config_mutex);
    copy = inner.config;
  }
  Link link{new_token(), *signed_in};
  // A token is reused only for the same identity. If user A connected "claude" and user B is now
  // signed in, B gets a fresh token and A's entry is replaced.
  if (auto found = copy.links.find(client); found != copy.links.end() && found->second.identity == *signed_in) {
    link = found->second;
  }
  const std::string url = gateway_address(copy.port);
  auto installed = co_await install_link(client, link.token, url, inner.timings.claude);
  if (!installed) co_return std::unexpected(std::move(installed.error()));

  // The identity is checked again because the install awaited. If the user signed out or switched
  // meanwhile, nothing is stored.
  auto still = identity();
  if (!still) co_return std::unexpected(std::move(still.error()));
  if (*still != *signed_in) co_return std::unexpected(std::string(kIdentityChanged));
  copy.links[client] = link;
  // The file is saved before memory is updated. On failure the in-memory config is unchanged, so
  // `authorized` still rejects the new token.
  if (!save_private(inner.path, write_config(copy))) co_return std::unexpected(std::string(kConnectUnsaved));
  // The port is read before `copy` is moved away.
  const std::uint16_t port = copy.port;
  {
    std::unique_lock lock(inner.config_mutex);
    inner.config = std::move(copy);
  }
  co_return connection_data(client, port, link.token);
}

asio::awaitable<std::expected<void, std::string>> Server::revoke(std::string client) const {
  // There is no identity check here, so revoking works while nobody is signed in.
  if (!known_client(client)) co_return std::unexpected(std::string(kUnsupported));
  const auto keep = inner_;
  Inner& inner = *keep;
  auto guard = co_await inner.connect_lock.lock();

  Config copy;
  {
    std::shared_lock lock(inner.config_mutex);
    copy = inner.config;
  }
  // Erasing a client that has no link does nothing, and the store is still saved.
  copy.links.erase(client);
  if (!save_private(inner.path, write_config(copy))) co_return std::unexpected(std::string(kRevokeUnsaved));
  {
    std::unique_lock lock(inner.config_mutex);
    inner.config = std::move(copy);
  }
  // The tokens still linked are collected after the swap, so they reflect exactly what was stored.
  std::set<std::string, std::less<>> linked;
  {
    std::shared_lock lock(inner.config_mutex);
    for (const auto& [name, remaining] : inner.config.links) linked.insert(remaining.token);
  }
  std::vector<Pending> released;
  {
    std::lock_guard lock(inner.pending_mutex);
    // Every pending call whose token no longer appears in any link is removed. Calls of the other
    // clients stay queued.
    for (auto entry = inner.pending.begin(); entry != inner.pending.end();) {
      if (linked.contains(entry->second.token)) {
        ++entry;
        continue;
      }
      released.push_back(std::move(entry->second));
      entry = inner.pending.erase(entry);
    }
  }
  // Passing any identity picks the revoked-connection message rather than the sign-in one.
  // Undelivered calls receive that message, and delivered ones see their channel closed.
  release_calls(released, not_run_failure(Identity{}));  // outside the lock

  // Uninstalling comes last, after the store and memory drop the token. A slow or failing removal
  // therefore cannot keep the token authorized.
  co_await uninstall_link(client, inner.timings.claude);
  co_return std::expected<void, std::string>();
}

}  // namespace desktop_mcp
