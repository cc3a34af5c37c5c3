/*
 * Builds the program's endpoints: the check host on port 443, with no lookup addresses.
 */
#include "runtime-engine/proxy/endpoints.hpp"

namespace runtime_engine::proxy {

ProxyEndpoints ProxyEndpoints::program() { return ProxyEndpoints{"www.cloudflare.com", 443, {}}; }

}  // namespace runtime_engine::proxy
