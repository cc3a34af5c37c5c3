// The records the service answers the user-data endpoints with, read from a
// whole answer body: one JSON object, unlisted members ignored, a listed
// member given twice refused, u64 members as JSON integers only.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime-engine/user-data/manifest/archive_metadata.hpp"

namespace runtime_engine::user_data {

// Where and how to move an archive to or from storage.
struct Transfer {
  std::string url;
  std::string method;
  std::vector<std::pair<std::string, std::string>> headers;
};

// "current": the committed revision and the stored archive, if any.
struct CurrentData {
  std::uint64_t revision = 0;
  std::optional<userdata_manifest::ArchiveMetadata> archive;
};

// "uploads": the upload's id, and either a transfer for the archive or the
// revision that is already committed.
struct UploadGrant {
  std::string upload_id;
  std::optional<Transfer> transfer;
  std::optional<std::uint64_t> revision;
};

// "commit": the new revision.
struct CommitResult {
  std::uint64_t revision = 0;
};

// The error of an answer that cannot be read as its record.
inline constexpr std::string_view kDecodingFailed = "error decoding response body";

// Each fails with kDecodingFailed.
std::expected<CurrentData, std::string> read_current_data(std::string_view body);
std::expected<Transfer, std::string> read_transfer(std::string_view body);
std::expected<UploadGrant, std::string> read_upload_grant(std::string_view body);
std::expected<CommitResult, std::string> read_commit_result(std::string_view body);

}  // namespace runtime_engine::user_data
