// The extension package list the front end passes on from the service: each
// record's name, digest, size and download address.
#include <cstdint>
#include <string_view>

#include "common/json/json_read.hpp"
#include "runtime-engine/extensions/package_record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto value = common::json::parse_text(text)) (void)runtime_engine::extensions::read_packages(*value);
  return 0;
}
