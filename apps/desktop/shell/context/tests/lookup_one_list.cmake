# Checks -DADDRESSES=a|b|c|d (used by test_lookup_addresses.cmake to see a refusal).
include(${CMAKE_CURRENT_LIST_DIR}/../lookup_addresses.cmake)
string(REPLACE "|" ";" addresses "${ADDRESSES}")
ostrelin_lookup_addresses("${addresses}" "unused" OFF got)
