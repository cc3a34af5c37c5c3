// How the window's asset scheme answers a request: the lookup chain over the
// embedded table, the media type, and the security policy sent with pages.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window-layer/app_config.hpp"
#include "window-layer/asset_table.hpp"

namespace window_layer {

// The scheme the window loads its own pages from, and the origin of those pages.
inline constexpr std::string_view kAppScheme = "ostrelin-app";
inline constexpr std::string_view kAppOrigin = "ostrelin-app://localhost";

struct AssetResponse {
  std::string path;  // the table path that answered
  std::string body;
  std::string media_type;
  std::optional<std::string> content_security_policy;  // pages only
};

// The policy text: the directives joined by "; ", each "name source source…".
// `script_sources` (when not empty) become a "script-src" directive that keeps
// 'self' first, so that the page's own module files still load.
std::string content_security_policy(const std::vector<CspDirective>& directives,
                                    const std::vector<std::string>& script_sources);

// The media type of a served file, from its name.
std::string media_type_for(std::string_view path);

// Answers a request for `request_path` (the path of the scheme URL): drops one
// trailing "/", maps "" to "index.html", then tries the path, the path +
// ".html", the path + "/index.html" and "index.html". Fails with "asset not
// found".
std::expected<AssetResponse, std::string> answer_asset_request(const AssetTable& table,
                                                               const std::vector<CspDirective>& csp,
                                                               std::string_view request_path);

}  // namespace window_layer
