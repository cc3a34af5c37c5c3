// Reserved save destinations of web downloads: a destination is chosen by the
// user first, then bound to one page-local "blob:" address, and used by the
// one download of that address. Every other download is refused.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace shell {

class DownloadState {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  static constexpr std::size_t kMaxReservations = 32;
  static constexpr std::chrono::seconds kLifetime{3600};
  static constexpr std::size_t kMaxBlobAddress = 2048;

  explicit DownloadState(Now now = Clock::now) : now_(std::move(now)) {}

  // Reserves `path`; answers the new token or the text shown to the user.
  std::expected<std::string, std::string> reserve(std::filesystem::path path);
  // Binds a blob address to a live reservation.
  std::expected<void, std::string> bind(const std::string& token, const std::string& blob_address);
  // Forgets a reservation; an unknown token is fine.
  void release(const std::string& token);
  // A download request of `address`: the path to save to, or none to cancel.
  // The matching reservation is consumed either way.
  std::optional<std::filesystem::path> take_for_download(const std::string& address);

 private:
  struct Destination {
    std::filesystem::path path;
    std::optional<std::string> blob_address;
    Clock::time_point created;
  };
  bool expired(const Destination& destination) const;

  Now now_;
  std::mutex mutex_;
  std::map<std::string, Destination> table_;
};

}  // namespace shell
