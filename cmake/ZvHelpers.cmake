# zv_shared_library(NAME SOURCES ... [LIBS ...])
# Builds NAME.so in the application directory (no "lib" prefix), links its
# static dependencies with -Bsymbolic, and limits its exports to the symbols
# marked ZV_EXPORT (hidden visibility) plus an optional NAME.map version script
# beside the CMakeLists.
function(zv_shared_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so" OUTPUT_NAME ${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic -Wl,--no-undefined)
  set(map ${CMAKE_CURRENT_SOURCE_DIR}/${name}.map)
  if(EXISTS ${map})
    target_link_options(${name} PRIVATE -Wl,--version-script=${map})
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${map})
  endif()
endfunction()

# zv_test(NAME SOURCES ... [LIBS ...] [DEPENDS targets...])
# A GoogleTest program run by ctest, linked with the shared test helpers
# (zv_test_support). Test programs are never named zv*.
function(zv_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;DEPENDS" ${ARGN})
  if(name MATCHES "^[zZ][vV]")
    message(FATAL_ERROR "test program ${name} must not start with zv")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # A build limited by ZV_ONLY may leave testsupport/ out of its list: the
  # tests still need it.
  if(NOT TARGET zv_test_support AND NOT "testsupport" IN_LIST ZV_SUBDIRS)
    add_subdirectory(${CMAKE_SOURCE_DIR}/testsupport ${CMAKE_BINARY_DIR}/testsupport)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zv_test_support GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    ZV_APP_DIR="${ZV_APP_DIR}"
    ZV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ZV_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/tests")
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # Sanitized programs run several times slower, most of all on a busy
  # machine: their limits grow with them.
  if(ZV_SANITIZE)
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 3")
  endif()
  add_test(NAME ${name} COMMAND ${name})
  # Name look-ups in tests ask no server: the resolver configuration they get
  # lists none, so nothing is sent off the machine.
  set(resolver_config ${CMAKE_BINARY_DIR}/tests/no-name-servers.conf)
  if(NOT EXISTS ${resolver_config})
    file(WRITE ${resolver_config} "# no name servers: tests resolve nothing over the network\n")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "ZELVANE_RESOLV_CONF=${resolver_config}")
endfunction()
