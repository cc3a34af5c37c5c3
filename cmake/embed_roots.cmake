# Writes a C++ source holding the public root certificates as one PEM text.
#
#   cmake -DOUTPUT=<file.cpp> -DROOTS_DIR=<folder of *.crt> -P embed_roots.cmake
#
# The certificates are Debian's ca-certificates set (the Mozilla root store),
# read in file-name order so the generated source is the same on every build.
file(GLOB roots "${ROOTS_DIR}/*.crt")
list(SORT roots)
if(NOT roots)
  message(FATAL_ERROR "no root certificates found in ${ROOTS_DIR}")
endif()
set(pem "")
foreach(root IN LISTS roots)
  file(READ "${root}" text)
  string(APPEND pem "${text}")
  if(NOT text MATCHES "\n$")
    string(APPEND pem "\n")
  endif()
endforeach()
if(pem MATCHES "\\)PEM\"")
  message(FATAL_ERROR "root certificate text holds the raw-string delimiter")
endif()
set(source "// Generated at build time from ${ROOTS_DIR}; do not edit.\n")
string(APPEND source "#include \"common/http/http_roots.hpp\"\n\n")
string(APPEND source "namespace common::http {\n\n")
string(APPEND source "std::string_view builtin_roots_pem() {\n")
string(APPEND source "  static constexpr char pem[] = R\"PEM(${pem})PEM\";\n")
string(APPEND source "  return {pem, sizeof pem - 1};\n}\n\n}  // namespace common::http\n")
file(WRITE "${OUTPUT}.tmp" "${source}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
