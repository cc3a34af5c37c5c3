// Restoring a profile: check the service's revision against the granted one,
// download and verify the archive, and install it in place of the profile.
#include <memory>

#include "common/expected.hpp"
#include "common/io/files.hpp"
#include "common/io/path_parts.hpp"
#include "runtime-engine/user-data/archive/digest.hpp"
#include "runtime-engine/user-data/archive/writer.hpp"
#include "runtime-engine/user-data/client.hpp"
#include "runtime-engine/user-data/restore_profile.hpp"
#include "runtime-engine/user-data/restore_recovery.hpp"
#include "runtime-engine/user-data/sync_state.hpp"

namespace runtime_engine::user_data {

namespace {

namespace http = common::http;

// Only an archive in tar.gz format whose digest passes valid_digest and whose size lies in
// 1..max_archive_bytes is downloaded.
bool acceptable(const userdata_manifest::ArchiveMetadata& archive) {
  return archive.format == "tar.gz" && valid_digest(archive.digest) && archive.size >= 1 &&
         archive.size <= max_archive_bytes;
}

// Whether the profile's sync state already records `revision`; a state file
// that cannot be read counts as another revision.
bool state_records(const std::filesystem::path& profile, std::uint64_t revision) {
  const auto folder = common::paths::parent_text(profile.string());
  if (!folder) return false;
  const auto text = common::files::read_file(std::filesystem::path(*folder) / kSyncStateFileName);
  if (!text || !is_revision_text(*text)) return false;
  // The text is compared after dropping a leading '+' and leading zeros, keeping at least one
  // digit. So "+007" becomes "7" and matches revision 7, and "000" becomes "0".
  std::string_view digits(*text);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  return digits == std::to_string(revision);
}

// The downloaded bytes, refused once they would exceed the announced size.
struct Download {
  // The size the service announced; bytes never grows past it.
  std::uint64_t limit = 0;
  std::string bytes;
  bool overflowed = false;
};

}  // namespace

Sync<void> UserDataSync::restore(std::string account_id, std::filesystem::path profile, std::uint64_t granted_revision,
                                 RestoreSteps steps) {
  OSTRELIN_CO_TRY(const auto current_url, endpoint(account_id, "current"));
  OSTRELIN_CO_TRY(const auto answer, co_await call(http::Request::get(current_url)));
  OSTRELIN_CO_TRY(const auto current, read_current_data(answer.body));
  const auto revision = current.revision;
  // Only the revision that was granted may be restored, so any change on the service since the
  // grant stops the restore here.
  if (revision != granted_revision) co_return std::unexpected(std::string("浏览器数据版本已变化，请重新获取租约"));
  // Revision 0 means nothing was committed: an archive beside it is inconsistent, and otherwise
  // there is nothing to install.
  if (revision == 0) {
    if (current.archive) co_return std::unexpected(std::string("浏览器数据版本不一致"));
    co_return std::expected<void, std::string>{};
  }
  if (!current.archive) co_return std::unexpected(std::string("浏览器数据压缩包缺失"));
  const auto& archive = *current.archive;
  if (!acceptable(archive)) co_return std::unexpected(std::string("浏览器数据压缩包信息无效"));

  OSTRELIN_CO_TRY(const auto download_url, endpoint(account_id, "download-url"));
  OSTRELIN_CO_TRY(const auto located,
                  co_await call(http::Request::get(download_url + "?revision=" + std::to_string(revision))));
  OSTRELIN_CO_TRY(const auto where, read_transfer(located.body));

  auto download = std::make_shared<Download>();
  download->limit = archive.size;
  auto sink = [download](std::string_view chunk) {
    // bytes.size() never exceeds limit, so the subtraction cannot wrap. With limit 100 and 90
    // bytes held, a 20-byte chunk is refused.
    if (chunk.size() > download->limit - download->bytes.size()) {
      download->overflowed = true;
      return false;
    }
    download->bytes.append(chunk);
    return true;
  };
  auto fetched = co_await transfer("GET", where, std::nullopt, sink);
  // This is checked before fetched, so a download stopped by the sink reports the size error
  // whatever fetched holds.
  if (download->overflowed) co_return std::unexpected(std::string("浏览器数据压缩包大小不一致"));
  if (!fetched) co_return std::unexpected(fetched.error());
  // A short download, or one of the right size with another digest, is refused before any file is
  // touched.
  if (download->bytes.size() != archive.size || data_digest(download->bytes) != archive.digest) {
    co_return std::unexpected(std::string("浏览器数据压缩包校验失败"));
  }

  // The lambda captures by reference, which holds because the coroutine waits here until the file
  // work ends.
  co_return co_await runtime_->blocking([&]() -> std::expected<void, std::string> {
    // A restore cut off earlier is finished first: it may change the state read here.
    if (auto earlier = finish_interrupted_restore_of(profile, steps); !earlier) return earlier;
    // When the state file beside the profile already records this revision, the replaced profile
    // may be dropped after the swap; otherwise its backup is kept.
    const auto replaced = state_records(profile, revision) ? ReplacedProfile::drop : ReplacedProfile::keep;
    return install_restored_profile(profile, download->bytes, replaced, revision, steps);
  });
}

}  // namespace runtime_engine::user_data
