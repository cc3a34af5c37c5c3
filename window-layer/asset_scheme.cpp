/*
 * Turns CSP directives into header text, guesses media types from file suffixes, and resolves
 * asset-scheme request paths against the embedded table. answer_asset_request tries a fixed list
 * of candidate paths through AssetTable::get, and for an HTML hit it adds a policy built from the
 * configured directives plus that page's script hashes.
 */
#include "window-layer/asset_scheme.hpp"

#include <array>
#include <utility>

namespace window_layer {

std::string content_security_policy(const std::vector<CspDirective>& directives,
                                    const std::vector<std::string>& script_sources) {
  // Works on a copy so the caller's directives stay as they are; the script-src line is added
  // after them. Example: default-src 'self' with hash 'sha256-A' gives "default-src 'self';
  // script-src 'self' 'sha256-A'".
  std::vector<CspDirective> all = directives;
  if (!script_sources.empty()) {
    CspDirective script{"script-src", {"'self'"}};
    script.sources.insert(script.sources.end(), script_sources.begin(), script_sources.end());
    all.push_back(std::move(script));
  }
  std::string text;
  for (const CspDirective& directive : all) {
    if (!text.empty()) text += "; ";
    text += directive.name;
    for (const std::string& source : directive.sources) text += " " + source;
  }
  return text;
}

std::string media_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".json", "application/json"},
      {".woff2", "font/woff2"},
      {".wasm", "application/wasm"},
  }};
  // The first suffix that matches wins, and the comparison is case-sensitive, so "INDEX.HTML"
  // falls through to application/octet-stream.
  for (const auto& [suffix, type] : kTypes) {
    if (path.ends_with(suffix)) return std::string(type);
  }
  return "application/octet-stream";
}

std::expected<AssetResponse, std::string> answer_asset_request(const AssetTable& table,
                                                               const std::vector<CspDirective>& csp,
                                                               std::string_view request_path) {
  std::string_view path = request_path;
  // Only one slash is removed: "/" becomes "" and maps to index.html, while "/docs//" keeps the
  // key "docs/".
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string key =
      path.empty() ? std::string("index.html") : std::string(path.starts_with('/') ? path.substr(1) : path);

  // For "/about" the candidates are "/about", "/about.html", "/about/index.html" and
  // "/index.html". Because of the last candidate, any path with no entry of its own gets
  // index.html when the table has one.
  const std::array<std::string, 4> candidates{"/" + key, "/" + key + ".html", "/" + key + "/index.html",
                                              std::string("/index.html")};
  for (const std::string& candidate : candidates) {
    // get also returns nothing when an entry does not decode, so a broken entry falls through to
    // the next candidate.
    auto body = table.get(candidate);
    if (!body) continue;
    AssetResponse response{candidate, std::move(*body), media_type_for(candidate), std::nullopt};
    if (candidate.ends_with(".html")) {
      response.content_security_policy = content_security_policy(csp, table.script_hashes(candidate));
    }
    return response;
  }
  return std::unexpected(std::string("asset not found"));
}

}  // namespace window_layer
