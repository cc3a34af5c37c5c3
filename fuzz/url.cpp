// The URL parser: an input, optionally resolved against a base (the text
// after the first line feed). A URL that parses must serialise to a text
// that parses back to the same URL, and its accessors must hold.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/url/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto split = text.find('\n');
  const std::string_view input = text.substr(0, split);
  std::optional<common::url::Url> base;
  if (split != std::string_view::npos) {
    if (auto parsed = common::url::parse(text.substr(split + 1))) base = std::move(*parsed);
  }
  auto url = common::url::parse(input, base ? &*base : nullptr);
  (void)common::url::percent_decode(input);
  (void)common::url::encode_component(input);
  (void)common::url::form_urlencode(input);
  if (!url) return 0;
  const std::string href = url->href();
  (void)url->origin();
  (void)url->host_and_port();
  (void)url->hostname();
  (void)url->port_or_known_default();
  auto again = common::url::parse(href);
  if (!again || again->href() != href) std::abort();  // serialising is not stable
  return 0;
}
