// The update check's answers: the manifest body under a status the first byte
// picks, and the signature document the manifest names, checked against a
// fixed key. A public key document read from the same bytes must not crash
// either.
#include <cstdint>
#include <string_view>

#include "apps/desktop/shell/updates/manifest.hpp"
#include "apps/desktop/shell/updates/minisign.hpp"

namespace {

namespace minisign = shell::updates::minisign;

const minisign::PublicKey& fixed_key() {
  static const minisign::PublicKey key = [] {
    minisign::PublicKey made;
    for (std::size_t i = 0; i < made.key.size(); ++i) made.key[i] = static_cast<std::uint8_t>(i * 7 + 1);
    for (std::size_t i = 0; i < made.key_id.size(); ++i) made.key_id[i] = static_cast<std::uint8_t>(i + 1);
    return made;
  }();
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr int kStatuses[] = {200, 204, 206, 299, 304, 404, 500, 0};
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: (void)shell::updates::read_manifest(kStatuses[(data[0] >> 2) % 8], rest, "1.4.2"); break;
    case 1: (void)minisign::decode_public_key(rest); break;
    default: {
      const auto split = rest.find('\n');
      const std::string_view signed_data = split == std::string_view::npos ? "" : rest.substr(split + 1);
      (void)minisign::verify(fixed_key(), signed_data, rest.substr(0, split));
    }
  }
  return 0;
}
