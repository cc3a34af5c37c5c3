#include "runtime-engine/proxy/endpoints.hpp"

namespace runtime_engine::proxy {

ProxyEndpoints ProxyEndpoints::program() {
  return ProxyEndpoints{
      "www.cloudflare.com",
      443,
      {"https://ipwho.is/", "https://ipapi.co/json/", "https://api.ip.sb/geoip", "https://get.geojs.io/v1/ip/geo.json"},
  };
}

}  // namespace runtime_engine::proxy
