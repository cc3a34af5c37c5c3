// The service's description of the profile archive it stores for an account.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "common/json/json_read.hpp"

namespace userdata_manifest {

struct ArchiveMetadata {
  std::string format;  // "tar.gz" is the only format a restore accepts
  std::string digest;  // "sha256:" and 64 lower-case hexadecimal digits
  std::uint64_t size = 0;

  friend bool operator==(const ArchiveMetadata&, const ArchiveMetadata&) = default;
};

// Reads the three required members of an object; other members are ignored.
// A wrong type or a missing member is a detail text naming
// "struct ArchiveMetadata".
common::json::Read<ArchiveMetadata> read_archive_metadata(const nlohmann::json& value);

}  // namespace userdata_manifest
