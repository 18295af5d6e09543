# Third-party pieces for the Windows cross-build. Debian has no mingw builds of them, so:
#   fmt         the prefix's (below) when there is one, compiled once from Debian's source package;
#               else header-only (FMT_HEADER_ONLY) from the host's /usr/include/fmt
#   tl-expected header-only from the host's /usr/include/tl
#   glm, nlohmann_json, stb, vulkan   header-only from the host's /usr/include
#   GoogleTest  built here from Debian's sources in /usr/src/googletest
#   tinygltf    the host's header, its implementation compiled here (tinygltf_win32.cpp)
#   SDL2, Dear ImGui, stb's implementations and hidapi: from the prefix NV_WINDOWS_PREFIX, which
#               scripts/windows-deps/build-prefix builds from Debian's source packages; without it
#               the folders that need them stay out. Vulkan's functions are loaded from vulkan-1.dll
#               when the renderer opens (engine/vulkan_loader.hpp): nothing of Vulkan is linked.
#   Google Benchmark   for a build of the benchmarks only: NV_WINDOWS_BENCHMARK_PREFIX, which
#               `build-prefix --benchmark` builds from Debian's source package.
# The host's /usr/include is never added as a whole: its C library headers would shadow
# mingw's. A folder in the build tree links only the header trees needed, and it is a
# SYSTEM include so their warnings do not trip -Werror.

set(NV_HOST_INCLUDE /usr/include CACHE PATH "Host folder holding the header-only trees")
set(NV_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian: googletest)")

# fmt from the prefix (the prefix is checked below), with its own headers.
set(nv_fmt_library "")
if(NV_WINDOWS_PREFIX AND EXISTS "${NV_WINDOWS_PREFIX}/lib/libfmt.a")
  set(nv_fmt_library "${NV_WINDOWS_PREFIX}/lib/libfmt.a")
endif()

set(nv_host_headers "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${nv_host_headers}")
# Header-only trees the Windows code may use: fmt and tl are required, the others are taken
# when present.
foreach(tree IN ITEMS fmt tl glm nlohmann stb vulkan vk_video tiny_gltf.h CLI)
  if(tree STREQUAL "fmt" AND nv_fmt_library)
    file(REMOVE "${nv_host_headers}/fmt")  # left by a configuration without the prefix
    continue()
  endif()
  if(NOT EXISTS "${NV_HOST_INCLUDE}/${tree}")
    if(tree STREQUAL "fmt" OR tree STREQUAL "tl")
      message(FATAL_ERROR "Windows build: ${NV_HOST_INCLUDE}/${tree} is missing "
                          "(install libfmt-dev and libexpected-dev)")
    endif()
    continue()
  endif()
  file(CREATE_LINK "${NV_HOST_INCLUDE}/${tree}" "${nv_host_headers}/${tree}" SYMBOLIC)
endforeach()

# Reachable from every target, as /usr/include is on the host.
target_include_directories(nv_options SYSTEM INTERFACE "${nv_host_headers}")
# windows.h would otherwise define min and max as macros and break std::min, numeric_limits::max.
target_compile_definitions(nv_options INTERFACE NOMINMAX)

add_library(nv_host_headers INTERFACE)
target_include_directories(nv_host_headers SYSTEM INTERFACE "${nv_host_headers}")

# fmt (fmt::fmt): the prefix's library with its own headers, else header-only from the host. Every
# target gets it, so code that includes fmt without linking fmt::fmt still builds.
add_library(nv_windows_fmt INTERFACE)
if(nv_fmt_library)
  add_library(nv_prefix_fmt STATIC IMPORTED GLOBAL)
  set_target_properties(nv_prefix_fmt PROPERTIES IMPORTED_LOCATION "${nv_fmt_library}"
                        INTERFACE_INCLUDE_DIRECTORIES "${NV_WINDOWS_PREFIX}/include/fmtlib")
  target_link_libraries(nv_windows_fmt INTERFACE nv_prefix_fmt)
else()
  target_link_libraries(nv_windows_fmt INTERFACE nv_host_headers)
  target_compile_definitions(nv_windows_fmt INTERFACE FMT_HEADER_ONLY=1)
endif()
target_link_libraries(nv_options INTERFACE nv_windows_fmt)

# find_package() of these in a library's CMakeLists finds the forms made here instead of the
# host's packages (which the mingw sysroot does not have): `find_package(glm REQUIRED)` and
# `glm::glm` work in both builds.
function(nv_windows_package package)
  set(dir "${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}")
  file(WRITE "${dir}/${package}Config.cmake" "# Provided by WindowsDeps.cmake\n")
  file(WRITE "${dir}/${package}ConfigVersion.cmake"
       "set(PACKAGE_VERSION 999)\nset(PACKAGE_VERSION_COMPATIBLE TRUE)\n")
  foreach(target IN LISTS ARGN)
    add_library(${target} ALIAS nv_host_headers)
  endforeach()
endfunction()
nv_windows_package(tl-expected tl::expected)
if(EXISTS "${NV_HOST_INCLUDE}/glm")
  nv_windows_package(glm glm::glm)
endif()
if(EXISTS "${NV_HOST_INCLUDE}/nlohmann")
  nv_windows_package(nlohmann_json nlohmann_json::nlohmann_json)
endif()
if(EXISTS "${NV_HOST_INCLUDE}/CLI")
  nv_windows_package(CLI11 CLI11::CLI11)
endif()
nv_windows_package(fmt)
add_library(fmt::fmt ALIAS nv_windows_fmt)
add_library(fmt::fmt-header-only ALIAS nv_windows_fmt)
nv_windows_package(GTest)  # its targets come from the sources below

set(TL_EXPECTED_INCLUDE_DIR "${nv_host_headers}" CACHE PATH "tl/expected.hpp lives here" FORCE)

if(NOT EXISTS "${NV_GOOGLETEST_SOURCE}/CMakeLists.txt")
  message(FATAL_ERROR "Windows build: no GoogleTest sources in ${NV_GOOGLETEST_SOURCE} "
                      "(install googletest)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
# Built only as far as the tests need it; SYSTEM keeps its headers out of our warnings.
add_subdirectory("${NV_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
# It defines GTest::gtest, GTest::gmock and GTest::gtest_main itself. The tests link our own
# main instead: in the CRT's text mode each listed test name would end with \r, which
# gtest_discover_tests would keep as part of the name.
add_library(nv_gtest_main_win32 STATIC "${CMAKE_CURRENT_LIST_DIR}/gtest_main_win32.cpp")
target_link_libraries(nv_gtest_main_win32 PUBLIC GTest::gtest)
set(NV_GTEST_MAIN nv_gtest_main_win32)

# The prefix of Windows builds of SDL2, ImGui, stb and hidapi. Found by the names the Linux
# build uses: find_package(SDL2) gives SDL2::SDL2 (static) and SDL2::SDL2main,
# find_package(Vulkan) Vulkan::Headers (the host's headers; no library: Vulkan::Vulkan is not
# defined, so nothing links Vulkan's functions), pkg_check_modules(... imgui) and (... hidapi)
# read the prefix's pkg-config files, `stb` links stb's implementations and
# find_package(TinyGLTF) gives TinyGLTF::TinyGLTF.
# nv_windows_check_prefix(VAR COMMAND): stops unless VAR names a prefix that COMMAND made.
function(nv_windows_check_prefix var command)
  if(NOT EXISTS "${${var}}/recipe.txt")
    message(FATAL_ERROR "${var}='${${var}}' is not a prefix that ${command} made (no recipe.txt)")
  endif()
endfunction()

set(NV_WINDOWS_PREFIX "" CACHE PATH "Windows builds of SDL2, ImGui and hidapi (scripts/windows-deps/build-prefix)")
if(NV_WINDOWS_PREFIX)
  nv_windows_check_prefix(NV_WINDOWS_PREFIX scripts/windows-deps/build-prefix)
  # What was found in another prefix is looked up again.
  if(NOT NV_WINDOWS_PREFIX STREQUAL nv_windows_prefix_seen)
    get_cmake_property(cached CACHE_VARIABLES)
    foreach(var IN LISTS cached)
      if(var MATCHES "^(__pkg_config_checked_|pkgcfg_lib_)")
        unset(${var} CACHE)
      endif()
    endforeach()
    set(nv_windows_prefix_seen "${NV_WINDOWS_PREFIX}" CACHE INTERNAL "")
  endif()
  # The toolchain file adds it to the find root and to pkg-config's folders.
  set(SDL2_DIR "${NV_WINDOWS_PREFIX}/lib/cmake/SDL2" CACHE PATH "SDL2's package in NV_WINDOWS_PREFIX" FORCE)

  add_library(stb STATIC IMPORTED)
  set_target_properties(stb PROPERTIES IMPORTED_LOCATION "${NV_WINDOWS_PREFIX}/lib/libstb.a")
  target_link_libraries(stb INTERFACE nv_host_headers)

  # Vulkan's functions come from vulkan-1.dll (the GPU driver's, or Wine's), loaded by the
  # renderer when it opens.
  nv_windows_package(Vulkan)
  file(APPEND "${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/VulkanConfig.cmake"
       "set(Vulkan_INCLUDE_DIRS \"${nv_host_headers}\")\n")
  add_library(Vulkan::Headers ALIAS nv_host_headers)

  # tinygltf as Debian builds it: the host's header, its implementation in a library of ours.
  add_library(nv_tinygltf STATIC "${CMAKE_CURRENT_LIST_DIR}/tinygltf_win32.cpp")
  target_include_directories(nv_tinygltf SYSTEM PRIVATE "${nv_host_headers}/stb")
  target_link_libraries(nv_tinygltf PUBLIC nv_host_headers PRIVATE stb)
  nv_windows_package(TinyGLTF)
  add_library(TinyGLTF::TinyGLTF ALIAS nv_tinygltf)
endif()

# Google Benchmark for the benchmark programs (NV_BENCHMARKS), which CI never builds: a prefix of
# its own, built only when asked for (scripts/windows-deps/build-prefix --benchmark).
set(NV_WINDOWS_BENCHMARK_PREFIX "" CACHE PATH "Windows build of Google Benchmark (build-prefix --benchmark)")
if(NV_BENCHMARKS)
  nv_windows_check_prefix(NV_WINDOWS_BENCHMARK_PREFIX "scripts/windows-deps/build-prefix --benchmark")
  set(benchmark_DIR "${NV_WINDOWS_BENCHMARK_PREFIX}/lib/cmake/benchmark" CACHE PATH
      "Google Benchmark's package in NV_WINDOWS_BENCHMARK_PREFIX" FORCE)
endif()
