# Targets that only tests and benchmarks use stay out of the default build, so
# that `make run` builds the program and the demo alone. The target
# `ostrelin-tests` builds them; `make test` and `make bench` build it.
add_custom_target(ostrelin-tests)

# Takes the named targets out of the default build and into `ostrelin-tests`.
function(ostrelin_test_only)
  foreach(target IN LISTS ARGN)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
      add_dependencies(ostrelin-tests ${target})
    endif()
  endforeach()
endfunction()

# The same for every target defined in `dir` and the folders below it.
function(ostrelin_test_only_directory dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  ostrelin_test_only(${targets})
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    ostrelin_test_only_directory(${sub})
  endforeach()
endfunction()

# A test of a unit-test program's cases named by `filter`, run again against
# a real display (an Xvfb of its own), with its time limit in seconds.
function(ostrelin_xvfb_test name program filter timeout)
  if(OSTRELIN_BUILD_TESTS)
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/xvfb/with-xvfb $<TARGET_FILE:${program}>
                                  --gtest_filter=${filter})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout})
  endif()
endfunction()
