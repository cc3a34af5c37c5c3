// Committing a profile: pack it, announce the archive to the service, upload
// it to storage when asked, and commit it as the next revision.
#include <limits>

#include <nlohmann/json.hpp>

#include "common/expected.hpp"
#include "runtime-engine/user-data/archive/digest.hpp"
#include "runtime-engine/user-data/archive/writer.hpp"
#include "runtime-engine/user-data/client.hpp"
#include "runtime-engine/user-data/sync_state.hpp"

namespace runtime_engine::user_data {

namespace {

namespace http = common::http;

// Returned when the service names a revision other than base_revision + 1, on either the
// already-stored path or the commit path.
constexpr std::string_view unexpected_revision = "服务端提交了意外的浏览器数据版本";

// The same object identifies the lease in both the upload body and the commit body; its keys are
// the account id and the four lease fields.
nlohmann::json credentials_of(const std::string& account_id, const browser_protocol::LeaseBinding& lease) {
  return {{"accountId", account_id},
          {"deviceId", lease.device_id},
          {"fencingToken", lease.fencing_token},
          {"leaseId", lease.lease_id},
          {"sessionId", lease.session_id}};
}

// Records the committed revision; the commit stands even when this fails.
std::uint64_t committed(const std::filesystem::path& profile, std::uint64_t revision) {
  (void)write_sync_state(profile.string(), std::to_string(revision));
  return revision;
}

}  // namespace

// The flow is: pack off the coroutine, POST "uploads" to announce the archive, and PUT the archive
// to storage when a transfer is granted. It then POST "commit" with the upload id and expects
// revision base_revision + 1. Each step stops at the first failure.
Sync<std::uint64_t> UserDataSync::commit(std::string account_id, std::filesystem::path profile,
                                         std::string browser_version, std::uint64_t base_revision,
                                         browser_protocol::LeaseBinding lease) {
  // At the largest value, base_revision + 1 would wrap to 0, so that case is refused before
  // anything is packed.
  if (base_revision == std::numeric_limits<std::uint64_t>::max()) {
    co_return std::unexpected(std::string("浏览器数据版本已达上限"));
  }
  const std::uint64_t next = base_revision + 1;

  std::expected<std::string, std::string> packed;
  try {
    // Only a pointer crosses into the pool: the profile outlives the wait.
    packed = co_await runtime_->blocking([folder = &profile] { return pack_profile(*folder); });
  } catch (const std::exception& failure) {
    co_return std::unexpected(std::string(failure.what()));
  }
  if (!packed) co_return std::unexpected(packed.error());
  std::string archive = std::move(*packed);

  const auto credentials = credentials_of(account_id, lease);
  // The archive's size and both digests are sent before any bytes, so the service can answer with
  // an existing revision instead of a transfer.
  const nlohmann::json upload = {{"baseRevision", base_revision},      {"browserVersion", browser_version},
                                 {"contentMd5", content_md5(archive)}, {"credentials", credentials},
                                 {"digest", data_digest(archive)},     {"size", archive.size()}};
  OSTRELIN_CO_TRY(const auto uploads_url, endpoint(account_id, "uploads"));
  OSTRELIN_CO_TRY(const auto granted, co_await call(http::Request::json("POST", uploads_url, upload)));
  OSTRELIN_CO_TRY(const auto grant, read_upload_grant(granted.body));

  if (grant.revision) {
    // The service already holds this archive: nothing to upload.
    if (*grant.revision != next) co_return std::unexpected(std::string(unexpected_revision));
    co_return committed(profile, next);
  }
  // An answer with neither a revision nor a transfer cannot proceed.
  if (!grant.transfer) co_return std::unexpected(std::string("上传凭证缺失"));
  // The archive is moved into the PUT body; the storage answer itself is not used.
  OSTRELIN_CO_TRY(const auto stored, co_await transfer("PUT", *grant.transfer, std::move(archive)));
  (void)stored;

  const nlohmann::json commit_body = {{"credentials", credentials}, {"uploadId", grant.upload_id}};
  OSTRELIN_CO_TRY(const auto commit_url, endpoint(account_id, "commit"));
  OSTRELIN_CO_TRY(const auto answer, co_await call(http::Request::json("POST", commit_url, commit_body)));
  OSTRELIN_CO_TRY(const auto result, read_commit_result(answer.body));
  // For example, base revision 7 must come back as 8; any other number is refused and no sync
  // state is written.
  if (result.revision != next) co_return std::unexpected(std::string(unexpected_revision));
  co_return committed(profile, next);
}

}  // namespace runtime_engine::user_data
