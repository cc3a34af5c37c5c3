/*
 * Builds the update service address for a release and fetches that release's manifest. endpoint
 * checks that the release id is a UUID, joins the path onto the service base, and requires a plain
 * https URL. It then sets a form-encoded query of platform, installed version, system version and
 * release id. check_update first requires a non-blank update key, then sends a GET with a time and
 * body-size limit and leaves it to read_manifest whether the release is still offered.
 */
#include "apps/desktop/shell/updates/check.hpp"

#include <chrono>

#include "apps/desktop/shell/updates/desktop_info.hpp"
#include "apps/desktop/shell/updates/manifest.hpp"
#include "apps/desktop/shell/updates/os_version.hpp"
#include "apps/desktop/shell/updates/platform.hpp"
#include "common/http/http_client.hpp"
#include "common/http/transport.hpp"
#include "common/url/url.hpp"
#include "common/uuid.hpp"

namespace shell::updates {

namespace {

constexpr std::chrono::seconds kCheckTimeout{60};
// Caps the manifest body the client accepts at 1 MiB.
constexpr std::uint64_t kMaxManifestBytes = 1024 * 1024;

// Appends key=value with both sides form-encoded, putting an ampersand before every pair after the
// first, so the query reads platform=...&version=...&osVersion=...&releaseId=....
void append_pair(std::string& query, std::string_view key, std::string_view value) {
  if (!query.empty()) query += '&';
  query += common::url::form_urlencode(key);
  query += '=';
  query += common::url::form_urlencode(value);
}

}  // namespace

std::expected<std::string, std::string> endpoint(const Deployment& deployment, std::string_view path,
                                                 std::string_view release_id) {
  if (!common::parse_uuid(release_id)) return std::unexpected(std::string(kInvalidReleaseText));
  // Base and path are joined with exactly one added slash, so a base that already ends in a slash
  // yields two.
  std::string joined = deployment.service_base + "/" + std::string(path);
  auto url = common::url::parse(joined);
  if (!url) return std::unexpected(std::string(common::url::to_string(url.error())));
  // Credentials, a query or a fragment in the base are refused with the same text as a non-https
  // scheme, since the query is replaced below.
  if (url->scheme != "https" || url->has_credentials() || url->query || url->fragment) {
    return std::unexpected(std::string(kNotHttpsText));
  }
  std::string query;
  append_pair(query, "platform", kPlatform);
  append_pair(query, "version", deployment.version);
  // The system version is read anew on every call; if it cannot be read, no address is produced
  // and its error text is returned.
  auto os = os_version();
  if (!os) return std::unexpected(os.error());
  append_pair(query, "osVersion", *os);
  append_pair(query, "releaseId", release_id);
  url->query = std::move(query);
  return url->href();
}

boost::asio::awaitable<std::expected<UpdateRecord, std::string>> check_update(common::Runtime& runtime,
                                                                              const Deployment& deployment,
                                                                              const std::string& release_id) {
  // A build without an update key never contacts the service.
  if (!auto_update_supported(deployment)) co_return std::unexpected(std::string(kNoUpdateKeyText));
  auto address = endpoint(deployment, kManifestPath, release_id);
  if (!address) co_return std::unexpected(address.error());
  auto settings = common::transport::api_client_builder();
  if (!settings) co_return std::unexpected(settings.error());
  common::http::Client client(runtime, std::move(*settings));
  common::http::Request request = common::http::Request::get(*address);
  request.headers.push_back({"Accept", "application/json"});
  request.timeout = kCheckTimeout;
  request.max_body_bytes = kMaxManifestBytes;
  auto sending = client.send(std::move(request));
  auto answer = co_await std::move(sending);
  if (!answer) co_return std::unexpected(answer.error().text());
  // read_manifest yields an error, an empty result when the release is not offered, or the record;
  // the empty case becomes the withdrawn text.
  auto offered = read_manifest(answer->status, answer->body, deployment.version);
  if (!offered) co_return std::unexpected(offered.error());
  if (!*offered) co_return std::unexpected(std::string(kNotOfferedText));
  co_return std::move(**offered);
}

}  // namespace shell::updates
