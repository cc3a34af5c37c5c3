/*
 * Keeps the reservation table behind one mutex, with ages measured by the injected clock. reserve
 * purges expired entries, enforces kMaxReservations and stores a fresh UUID token. bind attaches
 * at most one "blob:" address per reservation, and no address to two reservations.
 * take_for_download removes the matching entry and returns its path only if it has not expired.
 */
#include "apps/desktop/shell/state/download_state.hpp"

#include "common/uuid.hpp"

namespace shell {

bool DownloadState::expired(const Destination& destination) const {
  // duration_cast truncates, so an age of 3599.9 s counts as 3599 and is still live. Exactly 3600
  // s is expired.
  return std::chrono::duration_cast<std::chrono::seconds>(now_() - destination.created) >= kLifetime;
}

std::expected<std::string, std::string> DownloadState::reserve(std::filesystem::path path) {
  std::lock_guard lock(mutex_);
  // Purging before the capacity check keeps expired entries from counting against the limit of 32.
  std::erase_if(table_, [this](const auto& entry) { return expired(entry.second); });
  if (table_.size() >= kMaxReservations) return std::unexpected(std::string("待处理的下载过多，请稍后重试"));
  std::string token = common::uuid_v4().to_string();
  table_.emplace(token, Destination{std::move(path), std::nullopt, now_()});
  return token;
}

std::expected<void, std::string> DownloadState::bind(const std::string& token, const std::string& blob_address) {
  // Checked before taking the lock. The prefix test is case-sensitive ("BLOB:x" fails), and 2048
  // bytes is still accepted.
  if (!blob_address.starts_with("blob:") || blob_address.size() > kMaxBlobAddress)
    return std::unexpected(std::string("下载地址无效"));
  std::lock_guard lock(mutex_);
  // Scans every entry, including other tokens and expired ones not yet purged, before the token is
  // looked up. A reused address is therefore refused even for an unknown token.
  for (const auto& [_, destination] : table_) {
    if (destination.blob_address == blob_address) return std::unexpected(std::string("下载地址已使用"));
  }
  auto found = table_.find(token);
  if (found == table_.end() || expired(found->second))
    return std::unexpected(std::string("保存位置已失效，请重新选择"));
  // A reservation binds only once; a second bind is refused rather than overwriting the first.
  if (found->second.blob_address) return std::unexpected(std::string("保存位置已使用，请重新选择"));
  found->second.blob_address = blob_address;
  return {};
}

void DownloadState::release(const std::string& token) {
  std::lock_guard lock(mutex_);
  table_.erase(token);
}

std::optional<std::filesystem::path> DownloadState::take_for_download(const std::string& address) {
  std::lock_guard lock(mutex_);
  // Because bind refuses duplicate addresses, at most one entry can match here.
  for (auto it = table_.begin(); it != table_.end(); ++it) {
    if (it->second.blob_address != address) continue;
    Destination destination = std::move(it->second);
    // The entry is erased before the expiry check, so an expired reservation is consumed as well
    // as refused.
    table_.erase(it);
    if (expired(destination)) return std::nullopt;
    return destination.path;
  }
  return std::nullopt;
}

}  // namespace shell
