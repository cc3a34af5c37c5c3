// Identity freshness, authorization, the queue's front-end side and status.
#include <openssl/crypto.h>

#include "desktop-mcp/lib/server_state.hpp"

namespace desktop_mcp {

namespace {

constexpr std::string_view kSignInMessage = "请打开 Ostrelin 并登录后重试";
constexpr std::string_view kRevokedMessage = "连接已撤销或桌面端已退出登录";

// Compares two tokens in time that does not depend on where they differ.
bool same_token(std::string_view a, std::string_view b) {
  // A length mismatch returns at once. Only tokens of equal length reach the byte comparison.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// OrderedJson keeps insertion order, so the keys come out in the order assigned below.
OrderedJson ToolRequest::to_json() const {
  OrderedJson out = OrderedJson::object();
  out["requestId"] = request_id;
  out["tool"] = tool;
  out["arguments"] = arguments;
  out["identity"] = identity_json(identity);
  out["deadlineAt"] = deadline_at;
  return out;
}

Json execution_failure(std::string_view code, std::string_view message) {
  return Json{{"errorCode", code}, {"message", message}, {"state", "failed"}};
}

// A failed lookup passes on its own message. Any present identity, even an empty one, selects the
// revoked message, so callers pass Identity{} only to pick that case.
Json not_run_failure(const std::expected<Identity, std::string>& current) {
  if (!current) return execution_failure("desktop_unavailable", current.error());
  return execution_failure("desktop_unavailable", kRevokedMessage);
}

void release_calls(std::vector<Pending>& released, const Json& not_run) {
  for (auto& entry : released) {
    // Entries that were delivered are not sent anything. Their ReplySender is destroyed by
    // `clear`, which closes the channel.
    if (!entry.delivered) entry.reply.send(not_run);
  }
  released.clear();  // the delivered ones see their reply channel closed
}

bool Inner::deliver(std::string_view request_id) {
  std::lock_guard lock(pending_mutex);
  auto found = pending.find(request_id);
  if (found == pending.end()) return false;
  // The entry stays in `pending` and is only flagged. A later removal therefore closes its channel
  // instead of answering that the tool did not run.
  found->second.delivered = true;
  return true;
}

std::optional<Pending> Inner::take_pending(std::string_view request_id) {
  std::lock_guard lock(pending_mutex);
  auto found = pending.find(request_id);
  if (found == pending.end()) return std::nullopt;
  // The entry is moved out before the erase, and the ReplySender moves with it, so erasing does
  // not close the channel.
  std::optional<Pending> entry(std::move(found->second));
  pending.erase(found);
  return entry;
}

std::uint16_t Server::port() const {
  std::shared_lock lock(inner_->config_mutex);
  return inner_->config.port;
}

std::expected<Identity, std::string> Server::identity() const {
  std::shared_lock lock(inner_->heartbeat_mutex);
  const auto& heartbeat = inner_->heartbeat;
  if (heartbeat) {
    // The age is floored to whole seconds. With a 30 s lifetime, a heartbeat 29.9 s old counts as
    // 29 and is fresh, while one 30.0 s old is stale.
    auto age = std::chrono::floor<std::chrono::seconds>(Clock::now() - heartbeat->second);
    if (age < inner_->timings.heartbeat_lifetime) return heartbeat->first;
  }
  return std::unexpected(std::string(kSignInMessage));
}

bool Server::authorized(std::string_view token) const {
  // An empty token is refused before any lookup, so a link whose token is empty can never match.
  if (token.empty()) return false;
  auto current = identity();
  if (!current) return false;
  std::shared_lock lock(inner_->config_mutex);
  bool found = false;
  for (const auto& [name, link] : inner_->config.links) {
    // Every link is looked at, so the time taken does not tell which matched.
    if (same_token(link.token, token) && link.identity == *current) found = true;
  }
  return found;
}

bool Server::request_active(std::string_view request_id) const {
  std::string token;
  Identity identity;
  Clock::time_point deadline;
  {
    std::lock_guard lock(inner_->pending_mutex);
    auto found = inner_->pending.find(request_id);
    if (found == inner_->pending.end()) return false;
    token = found->second.token;
    identity = found->second.identity;
    deadline = found->second.deadline;
  }
  // The values are copied out so these checks run without `pending_mutex`. `authorized` takes the
  // heartbeat lock, which `heartbeat` holds while it takes `pending_mutex`, so holding both here
  // in the reverse order could deadlock. The deadline is checked first, then whether the token is
  // still linked, then whether the identity matches the one the call was queued under.
  if (Clock::now() >= deadline) return false;
  if (!authorized(token)) return false;
  auto current = this->identity();
  return current && *current == identity;
}

void Server::heartbeat(std::optional<Identity> identity) const {
  std::vector<Pending> released;
  const bool signed_in = identity.has_value();
  {
    std::unique_lock lock(inner_->heartbeat_mutex);
    auto& stored = inner_->heartbeat;
    // The state counts as changed when sign-in appears or disappears, or when the identity
    // differs. A repeat with the same identity only renews the timestamp and keeps pending calls.
    bool changed = stored.has_value() != identity.has_value() || (identity && stored->first != *identity);
    if (changed) {
      // `pending_mutex` is taken only inside `heartbeat_mutex`, never the other way round.
      std::lock_guard pending_lock(inner_->pending_mutex);
      for (auto& [id, entry] : inner_->pending) released.push_back(std::move(entry));
      inner_->pending.clear();
    }
    if (identity) {
      stored.emplace(std::move(*identity), Clock::now());
    } else {
      stored.reset();
    }
  }
  // Outside the locks: each waiting call is let go.
  release_calls(released, signed_in ? not_run_failure(Identity{})
                                    : not_run_failure(std::unexpected(std::string(kSignInMessage))));
}

void Server::complete(std::string_view request_id, Json result) const {
  // An answer for an expired, revoked or other-identity request is dropped, and its entry is not
  // touched.
  if (!request_active(request_id)) return;
  auto entry = inner_->take_pending(request_id);
  // The entry may already be gone between the two steps; then the answer is dropped.
  if (entry) entry->reply.send(std::move(result));
}

Json Server::status() const {
  auto current = identity();
  std::shared_lock lock(inner_->config_mutex);
  Json clients = Json::array();
  for (const auto& [name, link] : inner_->config.links) {
    // A client counts as active when its link's user and organization ids match the current
    // identity, rather than full equality as in `authorized`.
    bool active = current && link.identity.user_id == current->user_id &&
                  link.identity.organization_id == current->organization_id;
    clients.push_back(Json{{"active", active}, {"name", name}});
  }
  // "ready" is false when no heartbeat is fresh, and then every client is inactive.
  return Json{{"clients", std::move(clients)}, {"ready", current.has_value()}};
}

}  // namespace desktop_mcp
