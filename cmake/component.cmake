# ostrelin_component(<folder-name> [SUBDIRS dir...] [DEPS target...])
#
# One static library `ostrelin_<name>` built from the *.cpp files of the
# calling folder (and of the listed sub-folders), with the repository root as
# its include root, so headers are included as "common/json.hpp". Unit tests in
# `tests/*.cpp` become one GoogleTest executable registered with CTest.
function(ostrelin_component name)
  cmake_parse_arguments(C "" "" "SUBDIRS;DEPS;TEST_DEPS" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub IN LISTS C_SUBDIRS)
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  set(target ostrelin_${name})
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${C_DEPS})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)

  if(OSTRELIN_BUILD_TESTS)
    file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(test_sources)
      add_executable(${target}_tests ${test_sources})
      set_target_properties(${target}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
      target_link_libraries(${target}_tests PRIVATE ${target} ${C_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
      target_compile_definitions(${target}_tests PRIVATE
        OSTRELIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        OSTRELIN_BINARY_DIR="${CMAKE_BINARY_DIR}")
      gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 120)
    endif()
  endif()
endfunction()
