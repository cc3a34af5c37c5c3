// Values of the deployment that commands read: the application's version, the
// organisation's service, the release download site and the key that verifies
// updates. The desktop program fills them from its build settings; the test
// harness may point them elsewhere. Part of the registered `Config`.
#pragma once

#include <string>

namespace shell {

struct Deployment {
  std::string version;            // semantic version of this program
  std::string service_base;       // the service's base address, ending "/api/v1", no trailing "/"
  std::string downloads_site;     // base address of the release download site, no trailing "/"
  std::string update_public_key;  // Base64 of the minisign public-key document; blank: no self-update
};

}  // namespace shell
