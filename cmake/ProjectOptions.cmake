# Compiler settings shared by every target of the project.
option(NV_WERROR "Treat warnings as errors" ON)
option(NV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(NV_TSAN "Build with ThreadSanitizer" OFF)
# A sanitizer build may take only some test programs (by target name; empty: all of them). The
# others still build if asked for, but CTest does not list their tests.
set(NV_TEST_PROGRAMS "" CACHE STRING "Test programs whose tests CTest runs (empty: all)")
# Each test program as one CTest test rather than one per GoogleTest case: under Wine a process
# start costs far more than most cases, so the Windows build (preset mingw) runs whole programs.
option(NV_WHOLE_TEST_PROGRAMS "One CTest test per test program instead of one per test case" OFF)
option(NV_BENCHMARKS "Build the Google Benchmark programs" ON)
option(NV_FUZZERS "Build the libFuzzer targets (needs clang)" OFF)
option(NV_DEV_BUILD "Development build (looks in development folders)" ON)

add_library(nv_options INTERFACE)
target_compile_options(nv_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
  -Wold-style-cast -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough
  # Floating point stays exact and reproducible: no contraction into FMA, never fast-math.
  -ffp-contract=off -fno-fast-math)
if(NV_WERROR)
  target_compile_options(nv_options INTERFACE -Werror)
endif()
if(NV_SANITIZE)
  target_compile_options(nv_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                              -fno-sanitize-recover=undefined)
  target_link_options(nv_options INTERFACE -fsanitize=address,undefined)
endif()
if(NV_TSAN)
  if(NV_SANITIZE)
    message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer: NV_TSAN or NV_SANITIZE")
  endif()
  target_compile_options(nv_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(nv_options INTERFACE -fsanitize=thread)
endif()

# mold links the hundred-odd test programs in a fraction of ld's time (links are never cached).
if(NOT WIN32)
  find_program(NV_MOLD mold)
  if(NV_MOLD)
    add_link_options(-fuse-ld=mold)
  endif()
endif()

find_program(NV_CCACHE ccache)
if(NV_CCACHE)
  # The precompiled headers (ProjectHelpers) are made in the build: ccache must hash them by their
  # content, not by their time stamps or the macros they were made with.
  # Even a hit hashes every header the source includes, the precompiled ones too (130 and 215 MB):
  # the inode cache keeps each file's hash from one compile to the next (by inode, size and
  # times), so a build in another clone spends 21 s instead of 112 s on its compiles.
  find_program(NV_ENV env REQUIRED)
  set(nv_ccache ${NV_ENV} CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
                CCACHE_INODECACHE=true ${NV_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${nv_ccache})
  set(CMAKE_C_COMPILER_LAUNCHER ${nv_ccache})
endif()

if(WIN32 AND CMAKE_CROSSCOMPILING)
  include(WindowsDeps)
else()
  find_package(fmt REQUIRED)
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)
if(NV_DEV_BUILD)
  target_compile_definitions(nv_options INTERFACE NV_DEV_BUILD=1)
endif()
