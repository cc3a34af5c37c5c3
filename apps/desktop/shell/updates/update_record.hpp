// One offered update as the manifest check found it.
#pragma once

#include <chrono>
#include <string>

namespace shell::updates {

struct UpdateRecord {
  std::string version;       // the offered version text
  std::string download_url;  // the package's address, normalised
  std::string signature;     // Base64 of the package's minisign signature document
  std::chrono::seconds download_timeout{60};

  // The three texts that identify what would be installed.
  bool same_offer(const UpdateRecord& other) const {
    return version == other.version && download_url == other.download_url && signature == other.signature;
  }
};

}  // namespace shell::updates
