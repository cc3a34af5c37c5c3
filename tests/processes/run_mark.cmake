# Read by CTest before any test is defined. It gives this run its mark, an
# environment variable every test inherits and passes on to every process it
# starts, and makes every test part of the fixture whose cleanup is the
# leftover check, so that check runs after all others (also with -j).
string(TIMESTAMP ostrelin_run_time "%Y%m%dT%H%M%S" UTC)
string(RANDOM LENGTH 16 ALPHABET 0123456789abcdef ostrelin_run_random)
set(ENV{OSTRELIN_TEST_RUN} "${ostrelin_run_time}-${ostrelin_run_random}")

# Each argument is passed on as it came (a bracket argument each), so that
# arguments holding ";" stay whole.
function(add_test name)
  set(call "_add_test(")
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE ${last})
    string(APPEND call " [==[${ARGV${i}}]==]")
  endforeach()
  cmake_language(EVAL CODE "${call})")
  if(NOT name STREQUAL "leftover_processes")
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ostrelin_test_run)
  endif()
endfunction()
