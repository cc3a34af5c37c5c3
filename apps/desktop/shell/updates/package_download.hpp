// Fetching an update package and checking its signature before anyone uses it.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "apps/desktop/shell/updates/update_record.hpp"
#include "common/async/runtime.hpp"

namespace shell::updates {

// The largest package accepted; the whole package is held in memory.
inline constexpr std::uint64_t kMaxPackageBytes = 1024ull * 1024 * 1024;

// Bytes received so far and the announced size (none without Content-Length).
using ProgressReport = std::function<void(std::uint64_t downloaded, std::optional<std::uint64_t> total)>;

// GETs the package (https, or plain http to a loopback host; redirects stay on
// https), within `update.download_timeout` and `kMaxPackageBytes`, reports
// every change of the received byte count from the transfer's thread, and
// verifies the package against `public_key` (Base64 of the minisign key
// document). Answers the package bytes only when the signature verifies.
boost::asio::awaitable<std::expected<std::string, std::string>> download_package(common::Runtime& runtime,
                                                                                 const UpdateRecord& update,
                                                                                 const std::string& public_key,
                                                                                 const ProgressReport& report);

// Checks `package` against the update's signature with `public_key`.
std::expected<void, std::string> verify_package(const std::string& package, const UpdateRecord& update,
                                                const std::string& public_key);

}  // namespace shell::updates
