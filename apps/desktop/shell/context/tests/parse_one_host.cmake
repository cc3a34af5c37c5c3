# Parses -DHOST=... (used by test_service_host.cmake to see a refusal).
include(${CMAKE_CURRENT_LIST_DIR}/../service_host.cmake)
ostrelin_parse_service_host("${HOST}" name port loopback)
