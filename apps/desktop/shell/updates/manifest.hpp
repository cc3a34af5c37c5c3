// Reading the service's update manifest: what it offers for this platform and
// whether that is newer than the running version.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "apps/desktop/shell/updates/update_record.hpp"

namespace shell::updates {

// The manifest answer's status and body. 204 means nothing is offered; any
// other status outside 200-299 is an error. The body is a JSON object with
// "version" (or "name"; a leading "v" is allowed) and the package as
// "platforms"/<target>/{"url","signature"} or as top-level "url" and
// "signature". Answers none when the offered version is not newer than
// `running_version`.
std::expected<std::optional<UpdateRecord>, std::string> read_manifest(int status, std::string_view body,
                                                                      std::string_view running_version);

}  // namespace shell::updates
