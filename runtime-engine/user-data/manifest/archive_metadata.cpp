/*
 * Reads the service's archive metadata object member by member, stopping at the first missing or
 * ill-typed member in the order format, digest, size.
 */
#include "runtime-engine/user-data/manifest/archive_metadata.hpp"

namespace userdata_manifest {

namespace {

using common::json::Read;

// The return type follows the reader's own. A missing key produces `missing_field(key)`; otherwise
// the reader decides the type and value errors.
template <class Reader>
auto member(const nlohmann::json& object, const char* key, Reader reader) -> decltype(reader(object)) {
  auto found = object.find(key);
  if (found == object.end()) return std::unexpected(common::json::missing_field(key));
  return reader(*found);
}

}  // namespace

Read<ArchiveMetadata> read_archive_metadata(const nlohmann::json& value) {
  if (!value.is_object()) return std::unexpected(common::json::invalid_type(value, "struct ArchiveMetadata"));
  auto format = member(value, "format", common::json::read_string);
  if (!format) return std::unexpected(format.error());
  auto digest = member(value, "digest", common::json::read_string);
  if (!digest) return std::unexpected(digest.error());
  auto size = member(value, "size", common::json::read_u64);
  if (!size) return std::unexpected(size.error());
  // The object is built only after all three reads succeed.
  return ArchiveMetadata{std::move(*format), std::move(*digest), *size};
}

}  // namespace userdata_manifest
