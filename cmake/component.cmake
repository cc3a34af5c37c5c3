# ostrelin_component(<folder-name> [SUBDIRS dir...] [DEPS target...] [TEST_DEPS target...] [LINK_CHECK])
#
# One static library `ostrelin_<name>` built from the *.cpp files of the
# calling folder (and of the listed sub-folders), with the repository root as
# its include root, so headers are included as "common/json/json_read.hpp". A folder
# without sources of its own (one that only gathers libraries of its
# sub-folders) gives an interface library of its DEPS. Unit tests in
# `tests/*.cpp` become one GoogleTest executable registered with CTest.
#
# LINK_CHECK links the whole library (every object, used or not) into an
# empty program with only its DEPS, as part of the build: a call into a
# library it does not name, such as one above it, fails the build of the
# tests (`ostrelin-tests`, cmake/test_targets.cmake), as the unit tests are.
# Unit tests carry line tables only (-g1): a failure's backtrace still names
# files and lines, and their objects, most of them coroutine-heavy Asio code,
# compile about a third faster than with full debug information (-g).
# -DOSTRELIN_TEST_FULL_DEBUG_INFO=ON keeps -g for stepping through a test.
option(OSTRELIN_TEST_FULL_DEBUG_INFO "Full debug information (-g) in unit tests instead of line tables (-g1)" OFF)
function(ostrelin_test_debug_info target)
  if(NOT OSTRELIN_TEST_FULL_DEBUG_INFO)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Debug>:-g1>)
  endif()
endfunction()

function(ostrelin_component name)
  cmake_parse_arguments(C "LINK_CHECK" "" "SUBDIRS;DEPS;TEST_DEPS" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub IN LISTS C_SUBDIRS)
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  set(target ostrelin_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${C_DEPS})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    if(C_LINK_CHECK)
      add_executable(${target}_link_check ${PROJECT_SOURCE_DIR}/cmake/link_check_main.cpp)
      target_link_libraries(${target}_link_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
      set_target_properties(${target}_link_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/link-check)
      ostrelin_test_only(${target}_link_check)
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${C_DEPS})
  endif()

  if(OSTRELIN_BUILD_TESTS)
    file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(test_sources)
      add_executable(${target}_tests ${test_sources})
      set_target_properties(${target}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
      ostrelin_test_only(${target}_tests)
      target_link_libraries(${target}_tests PRIVATE ${target} ${C_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
      ostrelin_test_debug_info(${target}_tests)
      target_compile_definitions(${target}_tests PRIVATE
        OSTRELIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        OSTRELIN_BINARY_DIR="${CMAKE_BINARY_DIR}")
      gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 120)
    endif()
  endif()
endfunction()
