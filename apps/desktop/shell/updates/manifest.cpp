/*
 * Turns the update service's HTTP answer into an optional `UpdateRecord`. It checks the status,
 * parses the body with size limits and compares the offered and running versions as semantic
 * versions. It then takes the package address and signature from this platform's entry or from the
 * top level. `text_member` and `package_entry` build error texts that `read_manifest` passes on
 * unchanged.
 */
#include "apps/desktop/shell/updates/manifest.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "apps/desktop/shell/updates/platform.hpp"
#include "common/json/json_limits.hpp"
#include "common/semver.hpp"
#include "common/url/url.hpp"

namespace shell::updates {

namespace {

using nlohmann::json;

std::expected<std::string, std::string> text_member(const json& object, std::string_view key) {
  auto found = object.find(key);
  // A missing key and a non-string value get different messages, so the log shows which one broke.
  if (found == object.end())
    return std::unexpected(fmt::format("the `{}` field was not set on the updater response", key));
  if (!found->is_string()) return std::unexpected(fmt::format("invalid updater response: `{}` is not a string", key));
  return found->get<std::string>();
}

// The package description: this platform's member of "platforms", else the
// top level.
std::expected<const json*, std::string> package_entry(const json& manifest) {
  auto platforms = manifest.find("platforms");
  // Without a `platforms` member, the top level itself is the package entry.
  if (platforms == manifest.end()) return &manifest;
  if (!platforms->is_object())
    return std::unexpected(std::string("invalid updater response: `platforms` is not an object"));
  auto entry = platforms->find(kManifestTarget);
  // A target member that exists but is not an object is reported the same way as a missing one.
  if (entry == platforms->end() || !entry->is_object()) {
    return std::unexpected(
        fmt::format("the platform `{}` was not found in the response `platforms` object", kManifestTarget));
  }
  return &*entry;
}

}  // namespace

std::expected<std::optional<UpdateRecord>, std::string> read_manifest(int status, std::string_view body,
                                                                      std::string_view running_version) {
  // 204 is tested before the 2xx range because it lies inside it; it means no update, not an
  // error.
  if (status == 204) return std::optional<UpdateRecord>{};
  if (status < 200 || status > 299) {
    return std::unexpected(fmt::format("Could not fetch a valid release JSON from the remote: status {}", status));
  }
  const auto parsed = common::json::parse_limited<json>(body);
  if (!parsed || !parsed->is_object()) {
    return std::unexpected(
        std::string("Could not fetch a valid release JSON from the remote: the answer is not a JSON object"));
  }
  const json& manifest = *parsed;
  // `name` is read only when `version` is absent, so a `version` that is not a string is an error
  // rather than a reason to fall back.
  auto version_text = text_member(manifest, manifest.contains("version") ? "version" : "name");
  if (!version_text) return std::unexpected(version_text.error());
  std::string_view offered_text = *version_text;
  // Only one leading 'v' is dropped, and the stripped text is what `record.version` keeps, e.g.
  // "v1.2.3" becomes "1.2.3".
  if (offered_text.starts_with('v')) offered_text.remove_prefix(1);
  auto offered = common::semver::parse(offered_text);
  if (!offered) return std::unexpected(offered.error());
  // A running version that does not parse is an error, not a silent "no update".
  auto running = common::semver::parse(running_version);
  if (!running) return std::unexpected(running.error());

  auto entry = package_entry(manifest);
  if (!entry) return std::unexpected(entry.error());
  auto url_text = text_member(**entry, "url");
  if (!url_text) return std::unexpected(url_text.error());
  auto signature = text_member(**entry, "signature");
  if (!signature) return std::unexpected(signature.error());
  // Every field is checked before the versions are compared, so a malformed manifest is an error
  // even when it offers nothing newer. The address is stored in the parser's `href` form, not as
  // received.
  auto url = common::url::parse(*url_text);
  if (!url)
    return std::unexpected(fmt::format("invalid update package address: {}", common::url::to_string(url.error())));

  // An equal or older offer answers none, e.g. offered 1.2.0 against running 1.2.0.
  if (common::semver::compare(*offered, *running) != std::strong_ordering::greater)
    return std::optional<UpdateRecord>{};
  UpdateRecord record;
  record.version = std::string(offered_text);
  record.download_url = url->href();
  record.signature = *signature;
  return std::optional<UpdateRecord>(std::move(record));
}

}  // namespace shell::updates
