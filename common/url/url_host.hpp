// Host parsing for the URL parser: bracketed IPv6, IPv4 in its numeric forms,
// opaque hosts of non-special schemes and domains. Internal to common/url*.cpp.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "common/url/url.hpp"

namespace common::url::detail {

// Parses `input` (still percent-encoded) and returns the host serialised:
// "[v6]" compressed, dotted IPv4, the ASCII domain or the encoded opaque host.
// `is_opaque` is set for URLs of non-special schemes.
std::expected<std::string, ParseError> parse_host(std::string_view input, bool is_opaque);

}  // namespace common::url::detail
