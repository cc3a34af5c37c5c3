/*
 * Derives an origin by splitting the address at "://", checking the scheme's characters, and
 * cutting the authority at the first '/', '?' or '#'.
 */
#include "window-layer/page_origin.hpp"

#include <algorithm>
#include <cctype>

namespace window_layer {

std::string page_origin(std::string_view uri) {
  std::size_t colon = uri.find("://");
  // No separator, or an empty scheme, gives "null".
  if (colon == std::string_view::npos || colon == 0) return "null";
  std::string_view scheme = uri.substr(0, colon);
  if (!std::ranges::all_of(scheme,
                           [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; })) {
    return "null";
  }
  std::string_view rest = uri.substr(colon + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty()) return "null";
  std::string origin = std::string(scheme) + "://" + std::string(authority);
  std::ranges::transform(origin, origin.begin(), [](unsigned char c) { return std::tolower(c); });
  return origin;
}

}  // namespace window_layer
