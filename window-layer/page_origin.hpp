// The origin ("scheme://host[:port]") of a page address, as the window layer
// compares it with the program's own origin.
#pragma once

#include <string>
#include <string_view>

namespace window_layer {

// Lower-cased scheme and host with the port when one is written; "null" for
// addresses without an authority (about:, data:, blob:, …).
std::string page_origin(std::string_view uri);

}  // namespace window_layer
