// The front end's files as compiled into the program (generated at build time
// from apps/desktop/dist/).
#pragma once

#include <span>
#include <string_view>

#include "window-layer/asset_table.hpp"

namespace shell::context {

std::span<const window_layer::EmbeddedAsset> embedded_assets();
// "'sha256-…'" of every script file, applying to every page.
std::span<const std::string_view> embedded_script_hashes();

}  // namespace shell::context
