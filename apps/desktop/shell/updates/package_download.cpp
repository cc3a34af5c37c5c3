/*
 * Downloads an update package over HTTP and returns it only after its minisign signature verifies.
 * `download_package` checks the address and builds a client from the shared transport settings. It
 * sends one GET with a timeout, a body limit and a progress callback. On a successful status it
 * hands the body to `verify_package`, which decodes the key and calls `minisign::verify`.
 */
#include "apps/desktop/shell/updates/package_download.hpp"

#include <fmt/format.h>

#include "apps/desktop/shell/updates/minisign.hpp"
#include "common/http/http_client.hpp"
#include "common/http/http_status.hpp"
#include "common/http/transport.hpp"
#include "common/url/url.hpp"

namespace shell::updates {

namespace {

constexpr int kMaxRedirects = 5;

}  // namespace

std::expected<void, std::string> verify_package(const std::string& package, const UpdateRecord& update,
                                                const std::string& public_key) {
  // The key is decoded on each call, so a bad key setting makes every check fail with the key
  // error rather than a signature error.
  auto key = minisign::decode_public_key(public_key);
  if (!key) return std::unexpected(key.error());
  return minisign::verify(*key, package, update.signature);
}

boost::asio::awaitable<std::expected<std::string, std::string>> download_package(common::Runtime& runtime,
                                                                                 const UpdateRecord& update,
                                                                                 const std::string& public_key,
                                                                                 const ProgressReport& report) {
  auto address = common::url::parse(update.download_url);
  // Any scheme other than http or https is refused before a client is built. Plain http is
  // narrowed further by the `plain_http` setting below.
  if (!address || (address->scheme != "https" && address->scheme != "http")) {
    co_return std::unexpected(std::string("update package address must use HTTPS"));
  }
  auto settings = common::transport::api_client_builder();
  if (!settings) co_return std::unexpected(settings.error());
  settings->plain_http = common::http::PlainHttp::loopback_only;
  settings->max_redirects = kMaxRedirects;
  common::http::Client client(runtime, std::move(*settings));

  common::http::Request request = common::http::Request::get(update.download_url);
  request.headers.push_back({"Accept", "application/octet-stream"});
  request.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(update.download_timeout);
  request.max_body_bytes = kMaxPackageBytes;
  // The lambda keeps its own last count, so callbacks without new bytes are not passed on. A zero
  // total becomes nullopt, meaning the size is unknown. `report` is captured by reference and must
  // outlive the transfer.
  request.on_progress = [&report, last = std::uint64_t{0}](const common::http::Progress& progress) mutable {
    if (progress.received == last) return;
    last = progress.received;
    report(progress.received,
           progress.receive_total > 0 ? std::optional<std::uint64_t>(progress.receive_total) : std::nullopt);
  };
  auto sending = client.send(std::move(request));
  auto answer = co_await std::move(sending);
  if (!answer) co_return std::unexpected(answer.error().text());
  if (!answer->success()) {
    co_return std::unexpected(
        fmt::format("Download request failed with status: {}", common::http::status_line(answer->status)));
  }
  // The body is verified before it is returned, so the caller never receives bytes whose signature
  // failed.
  auto verified = verify_package(answer->body, update, public_key);
  if (!verified) co_return std::unexpected(verified.error());
  co_return std::move(answer->body);
}

}  // namespace shell::updates
