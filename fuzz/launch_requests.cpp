// What a later launch sends the running instance over its socket, and the
// deep links found among the request's arguments.
#include <cstdint>
#include <string_view>

#include "window-layer/plugin_calls.hpp"
#include "window-layer/single_instance.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto request = window_layer::read_launch_request(std::string_view(reinterpret_cast<const char*>(data), size));
  if (request) (void)window_layer::deep_links_in(request->arguments, {"ostrelin"});
  return 0;
}
