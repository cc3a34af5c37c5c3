// A server certificate that the window's pages accept for one host although
// no public root signed it: the demo service of a build whose service host is
// this machine's loopback interface. Never a key.
#pragma once

#include <string>

namespace window_layer {

struct TrustedCertificate {
  std::string host;  // host name without port, e.g. "127.0.0.1"
  std::string pem;   // the server certificate
};

}  // namespace window_layer
