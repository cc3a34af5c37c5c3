# The four exit-IP lookup addresses, in the order the front end asks them. The
# shell accepts exactly these for lookups through a proxy, and the front end's
# build receives the same list, so the two never disagree.
#
# ostrelin_lookup_addresses(CONFIGURED SERVICE_HOST LOOPBACK OUT_VAR)
#   CONFIGURED given (a ;-list of four "https://" addresses): that list
#   empty, loopback service:  "https://" SERVICE_HOST + "/json/", "/", "/v1/ip/geo.json", "/geoip"
#                             (the demo service answers them)
#   empty, remote service:    the four public services
# Anything but four https:// addresses (no ",", ";", blanks, quotes or
# backslashes) stops the configure.
function(ostrelin_lookup_addresses configured service_host loopback out_var)
  if(NOT configured STREQUAL "")
    set(addresses ${configured})
  elseif(loopback)
    set(addresses)
    foreach(path "/json/" "/" "/v1/ip/geo.json" "/geoip")
      list(APPEND addresses "https://${service_host}${path}")
    endforeach()
  else()
    set(addresses "https://ipapi.co/json/" "https://ipwho.is/" "https://get.geojs.io/v1/ip/geo.json" "https://api.ip.sb/geoip")
  endif()
  list(LENGTH addresses count)
  if(NOT count EQUAL 4)
    message(FATAL_ERROR "OSTRELIN_LOOKUP_ADDRESSES needs four addresses, got ${count}: \"${configured}\"")
  endif()
  foreach(address IN LISTS addresses)
    if(NOT address MATCHES "^https://[^/,; \"\\\\]+/[^,; \"\\\\]*$")
      message(FATAL_ERROR "OSTRELIN_LOOKUP_ADDRESSES: \"${address}\" is no https:// address")
    endif()
  endforeach()
  set(${out_var} "${addresses}" PARENT_SCOPE)
endfunction()

# The host the proxy preflight asks for a tunnel to (lookup_addresses.hpp).
#
# ostrelin_proxy_check_host(CONFIGURED SERVICE_NAME SERVICE_PORT LOOPBACK HOST_VAR PORT_VAR)
#   CONFIGURED given ("host:port"):  that host and port
#   empty, loopback service:         the service's own name and port (the demo proxy tunnels there)
#   empty, remote service:           www.cloudflare.com, 443
function(ostrelin_proxy_check_host configured service_name service_port loopback host_var port_var)
  if(NOT configured STREQUAL "")
    if(NOT configured MATCHES "^([A-Za-z0-9.-]+):([0-9]+)$")
      message(FATAL_ERROR "OSTRELIN_PROXY_CHECK_HOST \"${configured}\" is not host:port")
    endif()
    set(host "${CMAKE_MATCH_1}")
    set(port "${CMAKE_MATCH_2}")
  elseif(loopback)
    set(host "${service_name}")
    set(port "${service_port}")
  else()
    set(host "www.cloudflare.com")
    set(port 443)
  endif()
  if(port LESS 1 OR port GREATER 65535)
    message(FATAL_ERROR "OSTRELIN_PROXY_CHECK_HOST \"${configured}\" has no valid port")
  endif()
  set(${host_var} "${host}" PARENT_SCOPE)
  set(${port_var} "${port}" PARENT_SCOPE)
endfunction()
