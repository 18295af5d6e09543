# nv_library(NAME [STATIC|SHARED|INTERFACE] SOURCES ... DEPS ... PRIVATE_DEPS ...)
#   A library with its interface in include/<name>/ and its code in src/.
function(nv_library name)
  cmake_parse_arguments(ARG "STATIC;SHARED;INTERFACE" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(ARG_INTERFACE)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE nv_options ${ARG_DEPS})
    return()
  endif()
  set(kind STATIC)
  if(ARG_SHARED)
    set(kind SHARED)
  endif()
  add_library(${name} ${kind} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC nv_options ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

if(NOT NV_GTEST_MAIN)
  set(NV_GTEST_MAIN GTest::gtest_main)
endif()

# A test's own code checks logic: light optimisation compiles it in about two thirds of the time
# of -O2, while the libraries under test keep their build's flags. Under a sanitizer, clang's -O0
# compiles it in half the time of -O1 and keeps every check.
set(NV_TEST_OPTIMIZE -Og CACHE STRING "Optimisation of the tests' own code")

# Precompiled headers. GoogleTest, GoogleMock and the standard headers that most tests include
# take about as long to parse as a test's own code takes to compile: they are compiled once, and
# the tests reuse them. Reuse needs the flags they were made with (position independence, the
# definitions the headers read): a header set is made by a program built like the tests that
# take it. Only headers whose names cannot change a test's own lookups belong here: the engine's
# (engine::Window) would shadow X11's Window in a test's code inside namespace engine.
# ccache hashes a precompiled header by its content (the sloppiness in ProjectOptions) and finds it
# through GCC's preprocessed text (-fpch-preprocess).
option(NV_PCH "Precompile the headers that the tests share" ON)
set(NV_TEST_PCH_HEADERS
    <gmock/gmock.h> <gtest/gtest.h> <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdlib>
    <cstring> <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <regex>
    <sstream> <string> <thread> <utility> <vector>)
set(nv_pch_preprocess $<$<CXX_COMPILER_ID:GNU>:-fpch-preprocess>)

# nv_test_headers(NAME [HEADERS ...] [DEPS ...]): precompiles the tests' shared headers and the
# given ones for tests that link DEPS, in a program built as such a test is (it has no tests).
# nv_test takes it with HEADERS NAME, or by default NV_TEST_HEADERS (set per folder).
function(nv_test_headers name)
  cmake_parse_arguments(ARG "" "" "HEADERS;DEPS" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/headers.cpp)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/test_headers")
  target_link_libraries(${name} PRIVATE nv_options ${ARG_DEPS} GTest::gmock ${NV_GTEST_MAIN})
  target_compile_options(${name} PRIVATE ${NV_TEST_OPTIMIZE} ${nv_pch_preprocess})
  target_precompile_headers(${name} PRIVATE ${NV_TEST_PCH_HEADERS} ${ARG_HEADERS})
endfunction()

# Made whether or not this build has tests (BUILD_TESTING is not known yet); built only for them.
if(NV_PCH)
  nv_test_headers(nv_test_headers)
  set(NV_TEST_HEADERS nv_test_headers)
else()
  set(NV_TEST_HEADERS OFF)
endif()

# nv_build_path(TARGET PRIVATE|INTERFACE NAME PATH): NAME, in the target's code, is the full name of
# PATH, a path in the build tree (generator expressions allowed), as a C string. The compile line
# carries it relative to the build's root (testsupport/build_tree.hpp finds the root at run time),
# so another clone compiles the same code and hits the compiler cache. On Windows the program asks
# for its own file in testsupport's code.
function(nv_build_path target scope name path)
  if(NOT path MATCHES "\\$<")
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${path}" NORMALIZE inside)
    if(NOT inside)
      message(FATAL_ERROR "nv_build_path: ${path} is not in the build tree")
    endif()
  endif()
  target_compile_definitions(${target} ${scope}
    "${name}=::testsupport::in_build_tree(\"$<PATH:RELATIVE_PATH,${path},${CMAKE_BINARY_DIR}>\")")
  if(WIN32)
    target_link_libraries(${target} ${scope} testsupport)
  else()
    target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR}/testsupport/include)
  endif()
endfunction()

# nv_test(NAME SOURCES ... DEPS ... [LABELS unit|x11|e2e|wine|wine_display ...] [TIMEOUT s]
#         [RESOURCE_LOCK name] [ENVIRONMENT VAR=value] [HEADERS target|OFF])
#   A GoogleTest program; each test case becomes a CTest test with the given labels, or with
#   NV_WHOLE_TEST_PROGRAMS the whole program one test named as it is (printing only failures,
#   with five times the TIMEOUT). Tests that share a RESOURCE_LOCK never run at the same time
#   (e.g. those that change the desktop). ENVIRONMENT is set for each of its tests (under Wine,
#   e.g. the user's language: LC_ALL).
#   In the Windows build: tests labelled x11 are left out, every test is labelled wine and runs
#   under Wine, and wine_display marks those that need a display (Direct3D) under Wine.
#   HEADERS names the precompiled headers it reuses (nv_test_headers; default NV_TEST_HEADERS).
function(nv_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT;RESOURCE_LOCK;ENVIRONMENT;HEADERS" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT DEFINED ARG_HEADERS)
    set(ARG_HEADERS ${NV_TEST_HEADERS})
  endif()
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(WIN32)
    # The Windows build runs everything under Wine: no X server to talk to, and every test
    # carries the wine label. wine_display tests get a private Xvfb from the test stage.
    if("x11" IN_LIST ARG_LABELS)
      return()
    endif()
    list(APPEND ARG_LABELS wine)
    list(REMOVE_DUPLICATES ARG_LABELS)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  target_link_libraries(${name} PRIVATE nv_options ${ARG_DEPS} GTest::gmock ${NV_GTEST_MAIN})
  target_compile_options(${name} PRIVATE ${NV_TEST_OPTIMIZE})
  if(NV_PCH AND ARG_HEADERS)
    target_precompile_headers(${name} REUSE_FROM ${ARG_HEADERS})
    target_compile_options(${name} PRIVATE ${nv_pch_preprocess})
  endif()
  if(NV_TEST_PROGRAMS AND NOT name IN_LIST NV_TEST_PROGRAMS)
    return()
  endif()
  if(NV_WHOLE_TEST_PROGRAMS)
    # The cases run one after another in one process, so the program gets the time of several.
    math(EXPR timeout "${ARG_TIMEOUT} * 5")
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} LABELS "${ARG_LABELS}")
    if(ARG_RESOURCE_LOCK)
      set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
    endif()
    if(ARG_ENVIRONMENT)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
    return()
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  # Labels go on after discovery: passed through gtest_discover_tests, a list of several labels
  # would be split into property names and all but the first lost.
  set(labels_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE "${labels_script}"
       "foreach(t IN LISTS ${name}_TESTS)\n"
       "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${ARG_LABELS}\")\n"
       "  if(NOT \"${ARG_RESOURCE_LOCK}\" STREQUAL \"\")\n"
       "    set_tests_properties(\"\${t}\" PROPERTIES RESOURCE_LOCK \"${ARG_RESOURCE_LOCK}\")\n"
       "  endif()\n"
       "  if(NOT \"${ARG_ENVIRONMENT}\" STREQUAL \"\")\n"
       "    set_tests_properties(\"\${t}\" PROPERTIES ENVIRONMENT \"${ARG_ENVIRONMENT}\")\n"
       "  endif()\n"
       "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_script}")
endfunction()

# nv_benchmark(NAME SOURCES ... DEPS ...): a Google Benchmark program, never part of the test run.
function(nv_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT NV_BENCHMARKS)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
  target_link_libraries(${name} PRIVATE nv_options ${ARG_DEPS} benchmark::benchmark_main)
endfunction()

# nv_broken_build_test(NAME SOURCE ... INCLUDES_OF target EXPECT text...)
#   A sample that must not build: compiled with -DNV_BROKEN=<n> for the n-th EXPECT text, the
#   test NAME_<n> passes when the compiler stops with that text; NAME_0 (NV_BROKEN=0, the sound
#   form) must build. Only the front end runs, with the include folders of `target`.
function(nv_broken_build_test name)
  cmake_parse_arguments(ARG "" "SOURCE;INCLUDES_OF" "EXPECT" ${ARGN})
  # One compiler's verdict is enough: the sanitizer builds run only the programs they list.
  if(CMAKE_CROSSCOMPILING OR NV_TEST_PROGRAMS)
    return()
  endif()
  set(includes "-I$<JOIN:$<TARGET_PROPERTY:${ARG_INCLUDES_OF},INTERFACE_INCLUDE_DIRECTORIES>,$<SEMICOLON>-I>")
  set(compile ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only ${includes} ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_SOURCE})
  add_test(NAME ${name}_0 COMMAND ${compile} -DNV_BROKEN=0 COMMAND_EXPAND_LISTS)
  set_tests_properties(${name}_0 PROPERTIES LABELS unit)
  set(n 0)
  foreach(text IN LISTS ARG_EXPECT)
    math(EXPR n "${n} + 1")
    add_test(NAME ${name}_${n} COMMAND ${compile} -DNV_BROKEN=${n} COMMAND_EXPAND_LISTS)
    set_tests_properties(${name}_${n} PROPERTIES LABELS unit PASS_REGULAR_EXPRESSION "${text}")
  endforeach()
endfunction()

# nv_fuzzer(NAME SOURCES ... [DEPS ...] [HEADERS_OF target...] [INCLUDES dir...] [COVERAGE target...]
#           SECONDS s MAX_LEN n [FLAGS -flag...] [DICT file] [CORPUS dir])
#   A libFuzzer target of the fuzz build (NV_FUZZERS), into <build>/fuzz/. HEADERS_OF gives it the
#   headers of libraries it uses through their headers alone (with those of what they build on),
#   without building them. COVERAGE names the libraries whose own code the fuzzer should see, not
#   only its entry point. Each fuzzer is a
#   line of <build>/fuzz/targets.txt, which the fuzz stage runs: "name seconds max_len flags...",
#   the dictionary and the seed corpus given relative to the source tree. The fuzzer and the
#   libraries it covers are compiled with NV_FUZZ_OPTIMIZE, whatever the build's own level.
set(NV_FUZZ_OPTIMIZE -O1 CACHE STRING "Optimisation of the fuzzers and the code they cover")
function(nv_fuzzer name)
  cmake_parse_arguments(ARG "" "SECONDS;MAX_LEN;DICT;CORPUS" "SOURCES;DEPS;HEADERS_OF;INCLUDES;COVERAGE;FLAGS"
                        ${ARGN})
  if(NOT NV_FUZZERS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  foreach(library IN LISTS ARG_HEADERS_OF)
    target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer ${NV_FUZZ_OPTIMIZE})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
  foreach(library IN LISTS ARG_COVERAGE)
    target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link ${NV_FUZZ_OPTIMIZE})
  endforeach()
  set(line "${name} ${ARG_SECONDS} ${ARG_MAX_LEN}")
  foreach(flag IN LISTS ARG_FLAGS)
    string(APPEND line " ${flag}")
  endforeach()
  if(ARG_DICT)
    file(RELATIVE_PATH dict "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DICT}")
    string(APPEND line " -dict=${dict}")
  endif()
  if(ARG_CORPUS)
    file(RELATIVE_PATH corpus "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/${ARG_CORPUS}")
    string(APPEND line " ${corpus}")
  endif()
  set_property(GLOBAL APPEND PROPERTY NV_FUZZ_TARGETS "${line}")
endfunction()

# Writes the fuzzers' list once every folder has declared its own.
function(nv_write_fuzz_list)
  get_property(lines GLOBAL PROPERTY NV_FUZZ_TARGETS)
  list(JOIN lines "\n" text)
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/fuzz/targets.txt" CONTENT "${text}\n")
endfunction()
