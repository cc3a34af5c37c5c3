// The pinned browser build the program ships, and its major version.
#include <charconv>

#include "runtime-engine/browser/launcher.hpp"

namespace runtime_engine::browser {

namespace {

// Of this document the program reads only the "id" values; the archive
// digests are release data supplied with each pinned build.
constexpr std::string_view kPinnedBrowserManifest = R"({
  "id": "153.0.8010.36-fp.9",
  "platforms": {
    "linux-x64": {
      "archive": "chromium-153.0.8010.36-fp.9-linux-x64.zip",
      "size": 182280815,
      "executable": "chrome"
    },
    "mac-arm64": {
      "archive": "chromium-153.0.8010.36-fp.9-mac-arm64.zip",
      "size": 477171741,
      "executable": "Chromium.app/Contents/MacOS/Chromium"
    },
    "mac-x64": {
      "id": "150.0.7871.213-fp.2",
      "archive": "chromium-150.0.7871.213-fp.2-mac-x64.zip",
      "size": 500655216,
      "executable": "Chromium.app/Contents/MacOS/Chromium"
    },
    "win-x64": {
      "archive": "chromium-153.0.8010.36-fp.9-win-x64.zip",
      "size": 183371901,
      "executable": "chrome.exe"
    }
  }
})";

}  // namespace

std::uint32_t pinned_chromium_major(std::string_view platform) {
  const auto manifest = nlohmann::json::parse(kPinnedBrowserManifest);
  std::string id = manifest.at("id").get<std::string>();
  const auto& platforms = manifest.at("platforms");
  if (auto entry = platforms.find(std::string(platform)); entry != platforms.end()) {
    if (auto own = entry->find("id"); own != entry->end() && own->is_string()) id = own->get<std::string>();
  }
  std::string_view major = id;
  major = major.substr(0, major.find('.'));
  std::uint32_t value = 0;
  std::from_chars(major.data(), major.data() + major.size(), value);
  return value;
}

std::uint32_t pinned_major() {
  static const std::uint32_t major = pinned_chromium_major("mac-x64");
  return major;
}

}  // namespace runtime_engine::browser
