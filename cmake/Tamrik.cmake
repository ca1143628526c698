# Shared compile settings and helpers for every target of the project.

add_library(tamrik_options INTERFACE)
target_compile_options(tamrik_options INTERFACE -Wall -Wextra -Wpedantic)
target_include_directories(tamrik_options INTERFACE ${CMAKE_SOURCE_DIR})
if(TAMRIK_SANITIZE)
  target_compile_options(tamrik_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(tamrik_options INTERFACE -fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # clang 14 cannot emit the function-type check for split coroutine frames.
    target_compile_options(tamrik_options INTERFACE -fno-sanitize=function)
  endif()
endif()
if(TAMRIK_TSAN)
  # Reports are judged against cmake/tsan_suppressions.txt, which `make test-tsan` passes in TSAN_OPTIONS.
  if(TAMRIK_SANITIZE OR TAMRIK_FUZZ)
    message(FATAL_ERROR "TAMRIK_TSAN cannot be combined with TAMRIK_SANITIZE or TAMRIK_FUZZ")
  endif()
  target_compile_options(tamrik_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(tamrik_options INTERFACE -fsanitize=thread)
endif()
if(TAMRIK_FUZZ)
  # Every library carries the fuzzer's coverage marks; the sanitizers turn a bad access into a finding.
  target_compile_options(tamrik_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
    -fno-omit-frame-pointer -fno-sanitize-recover=undefined -fno-sanitize=function)
  target_link_options(tamrik_options INTERFACE -fsanitize=address,undefined)
endif()

# tamrik_library(NAME SOURCES... [DEPS libs...]): a static library of one folder.
function(tamrik_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC tamrik_options ${ARG_DEPS})
endfunction()

# tamrik_test(NAME SOURCES... [DEPS libs...] [LABELS more...]): one GoogleTest binary, registered with
# ctest.
function(tamrik_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PROPERTIES;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/base/testing/platform_leaks.cc)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE tamrik_options ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Window tests run without the accessibility bridge: it talks to a session bus that test machines
  # lack and keeps buffers that the leak checker would report as ours. Each test is labelled with its
  # binary's name (and any LABELS given), so that a run can pick binaries (ctest -L '^core_test$').
  set(labels ${name} ${ARG_LABELS})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ${ARG_PROPERTIES} LABELS "${labels}" ENVIRONMENT_MODIFICATION "NO_AT_BRIDGE=set:1")
endfunction()
