// HTTP status codes as shown in messages.
#pragma once

#include <string>
#include <string_view>

namespace common::http {

// The standard reason phrase of a status code ("Not Found"); empty for a code
// without one.
std::string_view reason_phrase(int status);

// The code and its standard reason phrase, as in "404 Not Found"; a code
// without a standard phrase reads "599 <unknown status code>".
std::string status_line(int status);

}  // namespace common::http
