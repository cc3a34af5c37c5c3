// The script put into the program's own top-level page before any page script
// runs: the framework bridge (invoke with one promise per call, callbacks for
// events, the window's metadata, the page-side listener registry) and the
// desktop flag.
#pragma once

#include <string>
#include <string_view>

namespace window_layer::gtk {

// The message handler the bridge posts to.
inline constexpr std::string_view kBridgeHandler = "ostrelin";

// The bridge's source for the window `label`. `key` is a per-run secret that
// every message must carry: frames that did not get this script (sub-frames,
// other origins) cannot produce it.
std::string bridge_script(std::string_view label, std::string_view key);

}  // namespace window_layer::gtk
