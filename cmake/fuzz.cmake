# Compiler settings of the fuzz build (OSTRELIN_FUZZ). Every source is
# instrumented for libFuzzer and checked by AddressSanitizer and
# UndefinedBehaviorSanitizer; the fuzz targets link libFuzzer's main.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "the fuzz build needs clang (configure with CMAKE_CXX_COMPILER=clang++-16)")
endif()
# libstdc++ 12 offers std::expected only to compilers that announce C++20
# concepts in full; clang 16 implements what <expected> uses of them but still
# announces the older value.
add_compile_options(-U__cpp_concepts -D__cpp_concepts=202002L -Wno-builtin-macro-redefined -Wno-unknown-warning-option)
set(OSTRELIN_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_compile_options(-fsanitize=fuzzer-no-link ${OSTRELIN_SANITIZERS})
add_link_options(${OSTRELIN_SANITIZERS})
