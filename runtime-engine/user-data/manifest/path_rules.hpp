// Which profile entries are browser caches or data the browser rebuilds by
// itself. Pure functions of a relative path ("Default/GPUCache/data_0"); both
// "/" and "\" separate components and the comparison ignores ASCII case.
#pragma once

#include <string_view>

namespace userdata_manifest {

// True when a component of the path is one of the browser's cache folders
// ("Cache", "GPUCache", "DawnCache", "Code Cache", "ShaderCache").
bool is_cache_path(std::string_view path);

// True when the path lies in data the browser downloads or rebuilds: the
// optimisation-guide model stores at the top of the profile, or a WebGPU /
// Graphite shader cache at any depth.
bool is_rebuildable_browser_path(std::string_view path);

}  // namespace userdata_manifest
