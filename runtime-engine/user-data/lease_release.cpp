/*
 * Releases an account's lease on the service with a DELETE carrying the lease's binding and the
 * reason "stopped", through the token-bearing `call`.
 */
#include <nlohmann/json.hpp>

#include "runtime-engine/user-data/client.hpp"

namespace runtime_engine::user_data {

Sync<void> UserDataSync::release_lease(std::string account_id, browser_protocol::LeaseBinding lease) {
  // Both ids become path segments: hexadecimal digits and "-" only, as
  // `endpoint` checks them.
  if (!endpoint(account_id, "") || !endpoint(lease.lease_id, ""))
    co_return std::unexpected(std::string("租约标识无效"));
  const nlohmann::json body = {
      {"accountId", account_id},     {"leaseId", lease.lease_id},           {"sessionId", lease.session_id},
      {"deviceId", lease.device_id}, {"fencingToken", lease.fencing_token}, {"reason", "stopped"}};
  // Both segments are built directly here; the checks above are what keep them to hexadecimal
  // digits and "-".
  const std::string url = base_ + "/accounts/" + account_id + "/leases/" + lease.lease_id;
  auto answer = co_await call(common::http::Request::json("DELETE", url, body));
  // Only success or failure is reported; the answer body is not read.
  if (!answer) co_return std::unexpected(answer.error());
  co_return std::expected<void, std::string>{};
}

}  // namespace runtime_engine::user_data
