// A profile's cookie snapshot as the browser's DevTools answer left it and the
// import reads it back: the parameters made of every stored cookie.
#include <cstdint>
#include <string_view>

#include "runtime-engine/cookies/cookies.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)runtime_engine::cookies::snapshot_params(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
