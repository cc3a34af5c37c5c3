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
