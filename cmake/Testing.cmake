# Test code (the test programs and their support) compiles without optimisation whatever the build
# type: the libraries and programs under test keep the build type's flags, and the tests' own code,
# most of it GoogleTest's macros and fixtures, then compiles in under half the time. The build
# type's optimisation applies to test code as well with ARCHIVON_OPTIMIZE_TESTS=ON.
option(ARCHIVON_OPTIMIZE_TESTS "Compile test code with the build type's optimisation" OFF)
function(archivon_test_code name)
  if(NOT ARCHIVON_OPTIMIZE_TESTS AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${name} PRIVATE -O0)
  endif()
endfunction()

# archivon_unit_tests(<name> <dir> <libs...>): one GoogleTest binary from every *_test.cpp
# below <dir>; tests live beside the code they test.
function(archivon_unit_tests name dir)
  file(GLOB_RECURSE _tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(WIN32)
    foreach(_pending IN LISTS ARCHIVON_WINDOWS_PENDING_TESTS)
      list(FILTER _tests EXCLUDE REGEX "/${_pending}$")
    endforeach()
  endif()
  if(NOT _tests)
    return()
  endif()
  add_executable(${name} ${_tests})
  archivon_warnings(${name})
  archivon_test_code(${name})
  # Every test file includes GoogleTest; compiling its header once per binary saves most of the
  # build time of the tests.
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h>)
  target_link_libraries(${name} PRIVATE ${ARGN} archivon_test_support GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  archivon_discover_tests(${name})
endfunction()

# archivon_oom_tests(<name> <dir> <libs...>): the allocation-failure test binary from every
# *_oomtest.cpp below <dir>. It replaces operator new and wraps the C allocation calls of what it
# links, so it is a binary of its own: the ordinary tests keep the sanitizer's allocator checks.
function(archivon_oom_tests name dir)
  file(GLOB_RECURSE _tests CONFIGURE_DEPENDS ${dir}/*_oomtest.cpp)
  if(NOT _tests)
    return()
  endif()
  add_executable(${name} ${_tests} ${PROJECT_SOURCE_DIR}/testsupport/alloc_failure.cpp)
  archivon_warnings(${name})
  archivon_test_code(${name})
  target_link_libraries(${name} PRIVATE ${ARGN} archivon_test_support GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_link_options(${name} PRIVATE LINKER:--wrap=malloc,--wrap=calloc,--wrap=realloc)
  archivon_discover_tests(${name})
endfunction()

# Lists the tests of a binary for CTest. A cross build whose programs cannot run here builds the
# tests without listing them.
function(archivon_discover_tests name)
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    return()
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ARCHIVON_TEST_TMP=${CMAKE_CURRENT_BINARY_DIR}/testtmp")
endfunction()
