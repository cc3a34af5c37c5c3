# Which service hosts make a demo build: run with `cmake -P`. A remote host
# taken for loopback would have the program trust the demo certificate for it.
include(${CMAKE_CURRENT_LIST_DIR}/../service_host.cmake)

set(failures 0)
# host | name | port | loopback
foreach(case
    "127.0.0.1:47443|127.0.0.1|47443|ON"
    "127.10.20.30|127.10.20.30|443|ON"
    "localhost:8443|localhost|8443|ON"
    "LocalHost|LocalHost|443|ON"
    "[::1]:47443|::1|47443|ON"
    "[::1]|::1|443|ON"
    "api.example.com|api.example.com|443|OFF"
    "api.example.com:8443|api.example.com|8443|OFF"
    "127.0.0.1.example.com|127.0.0.1.example.com|443|OFF"
    "localhost.example.com|localhost.example.com|443|OFF"
    "128.0.0.1|128.0.0.1|443|OFF"
    "127.0.0.256|127.0.0.256|443|OFF"
    "[2001:db8::1]:443|2001:db8::1|443|OFF")
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 host)
  list(GET fields 1 want_name)
  list(GET fields 2 want_port)
  list(GET fields 3 want_loopback)
  ostrelin_parse_service_host("${host}" name port loopback)
  if(NOT name STREQUAL want_name OR NOT port STREQUAL want_port OR NOT loopback STREQUAL want_loopback)
    message(SEND_ERROR "${host}: got ${name} ${port} ${loopback}, want ${want_name} ${want_port} ${want_loopback}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

# Hosts that are no host[:port] stop the configure.
foreach(host "https://127.0.0.1" "127.0.0.1:0" "127.0.0.1:70000" "127.0.0.1/api" "")
  execute_process(COMMAND ${CMAKE_COMMAND} -DHOST=${host} -P ${CMAKE_CURRENT_LIST_DIR}/parse_one_host.cmake
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  if(result EQUAL 0)
    message(SEND_ERROR "\"${host}\" was accepted")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} service host case(s) failed")
endif()
