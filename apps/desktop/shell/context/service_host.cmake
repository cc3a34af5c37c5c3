# The service host of the build: its name and port, and whether it is this
# machine's loopback interface (then the build carries the demo service).
#
# ostrelin_parse_service_host(HOST NAME_VAR PORT_VAR LOOPBACK_VAR)
#   "127.0.0.1:47443" -> 127.0.0.1, 47443, ON
#   "[::1]:8443"      -> ::1, 8443, ON
#   "localhost"       -> localhost, 443, ON
#   "api.example.com" -> api.example.com, 443, OFF
# A host that is not of the form name[:port] or [v6]:port stops the configure.
function(ostrelin_parse_service_host host name_var port_var loopback_var)
  if(host MATCHES "^\\[([0-9A-Fa-f:.]+)\\](:([0-9]+))?$")
    set(name "${CMAKE_MATCH_1}")
    set(port "${CMAKE_MATCH_3}")
  elseif(host MATCHES "^([A-Za-z0-9.-]+)(:([0-9]+))?$")
    set(name "${CMAKE_MATCH_1}")
    set(port "${CMAKE_MATCH_3}")
  else()
    message(FATAL_ERROR "OSTRELIN_SERVICE_HOST \"${host}\" is not a host name with an optional :port")
  endif()
  if(port STREQUAL "")
    set(port 443)
  elseif(port LESS 1 OR port GREATER 65535)
    message(FATAL_ERROR "OSTRELIN_SERVICE_HOST \"${host}\" has no valid port")
  endif()
  string(TOLOWER "${name}" lower)
  if(lower STREQUAL "localhost" OR lower STREQUAL "::1" OR
     lower MATCHES "^127\\.(25[0-5]|2[0-4][0-9]|1?[0-9]?[0-9])\\.(25[0-5]|2[0-4][0-9]|1?[0-9]?[0-9])\\.(25[0-5]|2[0-4][0-9]|1?[0-9]?[0-9])$")
    set(loopback ON)
  else()
    set(loopback OFF)
  endif()
  set(${name_var} "${name}" PARENT_SCOPE)
  set(${port_var} "${port}" PARENT_SCOPE)
  set(${loopback_var} ${loopback} PARENT_SCOPE)
endfunction()
