# Which lookup addresses a build gets: run with `cmake -P`.
include(${CMAKE_CURRENT_LIST_DIR}/../lookup_addresses.cmake)

set(failures 0)
function(expect configured host loopback)
  ostrelin_lookup_addresses("${configured}" "${host}" ${loopback} got)
  if(NOT got STREQUAL "${ARGN}")
    message(SEND_ERROR "${configured}|${host}|${loopback}: got ${got}, want ${ARGN}")
    math(EXPR failures "${failures} + 1")
    set(failures ${failures} PARENT_SCOPE)
  endif()
endfunction()

expect("" "127.0.0.1:47443" ON
  "https://127.0.0.1:47443/json/;https://127.0.0.1:47443/;https://127.0.0.1:47443/v1/ip/geo.json;https://127.0.0.1:47443/geoip")
expect("" "api.example.com" OFF
  "https://ipapi.co/json/;https://ipwho.is/;https://get.geojs.io/v1/ip/geo.json;https://api.ip.sb/geoip")
expect("https://a.test/1;https://b.test/;https://c.test:8443/x?y=1;https://d.test/z" "127.0.0.1:47443" ON
  "https://a.test/1;https://b.test/;https://c.test:8443/x?y=1;https://d.test/z")

# Lists that are not four https:// addresses stop the configure.
foreach(bad
    "https://a.test/;https://b.test/;https://c.test/"
    "https://a.test/;https://b.test/;https://c.test/;http://d.test/"
    "https://a.test/;https://b.test/;https://c.test/;https://d.test"
    "https://a.test/;https://b.test/;https://c.test/;https://d.test/a,b"
    "https://a.test/;https://b.test/;https://c.test/;https://d.test/\"x")
  string(REPLACE ";" "|" escaped "${bad}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DADDRESSES=${escaped} -P ${CMAKE_CURRENT_LIST_DIR}/lookup_one_list.cmake
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  if(result EQUAL 0)
    message(SEND_ERROR "\"${bad}\" was accepted")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
# The proxy preflight's check host: the demo service in a loopback build.
function(expect_check configured name port loopback want)
  ostrelin_proxy_check_host("${configured}" "${name}" "${port}" ${loopback} host got_port)
  if(NOT "${host}:${got_port}" STREQUAL "${want}")
    message(SEND_ERROR "check ${configured}|${name}|${loopback}: got ${host}:${got_port}, want ${want}")
    math(EXPR failures "${failures} + 1")
    set(failures ${failures} PARENT_SCOPE)
  endif()
endfunction()
expect_check("" "127.0.0.1" 47443 ON "127.0.0.1:47443")
expect_check("" "api.example.com" 443 OFF "www.cloudflare.com:443")
expect_check("check.example.net:8443" "127.0.0.1" 47443 ON "check.example.net:8443")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} lookup address case(s) failed")
endif()
