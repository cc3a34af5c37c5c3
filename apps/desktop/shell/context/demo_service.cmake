# The demo service of a loopback build. When OSTRELIN_SERVICE_HOST is this
# machine's loopback interface, the build makes once, in build/demo-service/,
# a demo CA and a server certificate for 127.0.0.1, ::1 and localhost (ten
# years; the CA's key is deleted once it has signed, the server's key never
# leaves the build folder), and the program trusts that one certificate for
# that one host. Other builds carry neither.
#
# Sets OSTRELIN_DEMO_CERTIFICATE_HOST and OSTRELIN_DEMO_CERTIFICATE_PEM (empty
# outside a loopback build) and writes build/service.env, which scripts/run
# reads: OSTRELIN_SERVICE_HOST, DEMO_SERVICE_PORT and DEMO_CERT_DIR (both
# empty outside a loopback build).
include(${CMAKE_CURRENT_LIST_DIR}/service_host.cmake)
ostrelin_parse_service_host("${OSTRELIN_SERVICE_HOST}" service_name service_port service_loopback)

set(OSTRELIN_DEMO_CERTIFICATE_HOST "")
set(OSTRELIN_DEMO_CERTIFICATE_PEM "")
set(demo_port "")
set(demo_dir "")
if(service_loopback)
  find_program(OPENSSL_PROGRAM openssl REQUIRED)
  set(demo_dir ${CMAKE_BINARY_DIR}/demo-service)
  set(demo_port ${service_port})
  if(NOT EXISTS ${demo_dir}/server.pem OR NOT EXISTS ${demo_dir}/server.key OR NOT EXISTS ${demo_dir}/ca.pem)
    file(REMOVE_RECURSE ${demo_dir})
    file(MAKE_DIRECTORY ${demo_dir})
    file(WRITE ${demo_dir}/server.ext
      "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n"
      "subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost\n")
    set(curve -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes)
    execute_process(
      COMMAND ${OPENSSL_PROGRAM} req -x509 ${curve} -keyout ca.key -out ca.pem -days 3650
              -subj "/CN=Ostrelin demo service CA"
              -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
      COMMAND_ERROR_IS_FATAL ANY WORKING_DIRECTORY ${demo_dir} OUTPUT_QUIET ERROR_QUIET)
    execute_process(
      COMMAND ${OPENSSL_PROGRAM} req ${curve} -keyout server.key -out server.csr -subj "/CN=localhost"
      COMMAND_ERROR_IS_FATAL ANY WORKING_DIRECTORY ${demo_dir} OUTPUT_QUIET ERROR_QUIET)
    execute_process(
      COMMAND ${OPENSSL_PROGRAM} x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650
              -extfile server.ext -out server.pem
      COMMAND_ERROR_IS_FATAL ANY WORKING_DIRECTORY ${demo_dir} OUTPUT_QUIET ERROR_QUIET)
    file(REMOVE ${demo_dir}/ca.key ${demo_dir}/ca.srl ${demo_dir}/server.csr)
    file(CHMOD ${demo_dir}/server.key PERMISSIONS OWNER_READ OWNER_WRITE)
  endif()
  file(READ ${demo_dir}/server.pem OSTRELIN_DEMO_CERTIFICATE_PEM)
  set(OSTRELIN_DEMO_CERTIFICATE_HOST "${service_name}")
endif()

# Tests that need the demo port register only in a loopback build.
set_property(GLOBAL PROPERTY OSTRELIN_DEMO_SERVICE ${service_loopback})

configure_file(${PROJECT_SOURCE_DIR}/common/http/demo_certificate.hpp.in
               ${CMAKE_BINARY_DIR}/generated/common/http/demo_certificate.hpp @ONLY)
file(WRITE ${CMAKE_BINARY_DIR}/service.env
  "OSTRELIN_SERVICE_HOST=${OSTRELIN_SERVICE_HOST}\nDEMO_SERVICE_PORT=${demo_port}\nDEMO_CERT_DIR=${demo_dir}\n")

if(OSTRELIN_BUILD_TESTS)
  add_test(NAME context.service_host COMMAND ${CMAKE_COMMAND} -P ${CMAKE_CURRENT_LIST_DIR}/tests/test_service_host.cmake)
endif()
