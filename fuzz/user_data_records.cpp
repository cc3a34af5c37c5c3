// The service's answers of the profile sync: the current-data record with its
// archive description, a transfer, an upload grant and a commit result, each
// read from the body the first byte picks.
#include <cstdint>
#include <string_view>

#include "common/json/json_read.hpp"
#include "runtime-engine/user-data/manifest/archive_metadata.hpp"
#include "runtime-engine/user-data/records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  namespace user_data = runtime_engine::user_data;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0: (void)user_data::read_current_data(body); break;
    case 1: (void)user_data::read_transfer(body); break;
    case 2: (void)user_data::read_upload_grant(body); break;
    case 3: (void)user_data::read_commit_result(body); break;
    default:
      if (auto value = common::json::parse_text(body)) (void)userdata_manifest::read_archive_metadata(*value);
  }
  return 0;
}
