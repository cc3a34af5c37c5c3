// Which addresses the HTTP client may send to.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "common/url/url.hpp"

namespace common::http {

enum class PlainHttp;
enum class ErrorKind;

// True for the loopback hosts: 127.0.0.0/8, [::1] and localhost.
bool is_loopback_host(const url::Url& address);

// False when `address` is plain http to a host other than loopback while
// `plain_http` is `loopback_only`.
bool transport_allowed(const url::Url& address, PlainHttp plain_http);

// Parses `text` as an absolute http or https URL allowed by `plain_http` and
// gives its serialisation, the form handed to libcurl (so the host checked
// here is the host connected to).
std::expected<std::string, ErrorKind> checked_address(std::string_view text, PlainHttp plain_http);

}  // namespace common::http
