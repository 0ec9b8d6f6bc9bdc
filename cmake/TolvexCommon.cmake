# One interface target carries the language level and warnings for every target.
add_library(tolvex_options INTERFACE)
target_compile_features(tolvex_options INTERFACE cxx_std_20)
target_compile_options(tolvex_options INTERFACE -Wall -Wextra -Wpedantic)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()

find_package(PkgConfig REQUIRED)
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)

# tolvex_add_test(<name> SOURCES ... LIBS ... [ENV ...] [TIMEOUT seconds]): one GoogleTest
# executable, registered with ctest. A hang ends as a failure named after the test once TIMEOUT
# (60 s unless given) has passed: give a test that runs longer about four times its usual time.
# Qt puts its runtime folder in /tmp unless told otherwise: the tests keep it in the build.
set(TOLVEX_TEST_RUNTIME_DIR "${PROJECT_BINARY_DIR}/test-runtime")
file(MAKE_DIRECTORY "${TOLVEX_TEST_RUNTIME_DIR}")
file(CHMOD "${TOLVEX_TEST_RUNTIME_DIR}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

function(tolvex_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE tolvex_options tolvex_test_support ${T_LIBS}
                        GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "TOLVEX_SOURCE_DIR=${PROJECT_SOURCE_DIR};TOLVEX_BINARY_DIR=${PROJECT_BINARY_DIR};XDG_RUNTIME_DIR=${TOLVEX_TEST_RUNTIME_DIR};${T_ENV}")
endfunction()

# Tests parse what the system writes with a standard XML parser.
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET GLOBAL pugixml)
