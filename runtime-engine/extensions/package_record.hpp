// An organisation's browser extension package as the service lists it, and
// its readers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/json/json_read.hpp"

namespace runtime_engine::extensions {

struct BrowserExtensionPackage {
  std::string name;    // shown only in error messages
  std::string sha256;  // 64 lower-case hexadecimal digits; the package's folder name
  std::uint64_t size_bytes = 0;
  std::string download_url;  // absolute http or https address
};

// One package: an object (or an array of the four members in order).
common::json::Read<BrowserExtensionPackage> read_package(const common::json::Json& value);
// An array of packages.
common::json::Read<std::vector<BrowserExtensionPackage>> read_packages(const common::json::Json& value);

}  // namespace runtime_engine::extensions
