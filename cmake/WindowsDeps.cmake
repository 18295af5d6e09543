# Third-party pieces for the Windows cross-build. Debian has no mingw builds of them, so:
#   fmt         header-only (FMT_HEADER_ONLY) from the host's /usr/include/fmt
#   tl-expected header-only from the host's /usr/include/tl
#   glm, nlohmann_json, stb   header-only from the host's /usr/include
#   GoogleTest  built here from Debian's sources in /usr/src/googletest
# The host's /usr/include is never added as a whole: its C library headers would shadow
# mingw's. A folder in the build tree links only the header trees needed, and it is a
# SYSTEM include so their warnings do not trip -Werror.

set(NV_HOST_INCLUDE /usr/include CACHE PATH "Host folder holding the header-only trees")
set(NV_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian: googletest)")

set(nv_host_headers "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${nv_host_headers}")
# Header-only trees the Windows code may use: fmt and tl are required, the others are taken
# when present.
foreach(tree IN ITEMS fmt tl glm nlohmann stb)
  if(NOT EXISTS "${NV_HOST_INCLUDE}/${tree}")
    if(tree STREQUAL "fmt" OR tree STREQUAL "tl")
      message(FATAL_ERROR "Windows build: ${NV_HOST_INCLUDE}/${tree} is missing "
                          "(install libfmt-dev and libexpected-dev)")
    endif()
    continue()
  endif()
  file(CREATE_LINK "${NV_HOST_INCLUDE}/${tree}" "${nv_host_headers}/${tree}" SYMBOLIC)
endforeach()

# Reachable from every target, as /usr/include is on the host; and fmt the same everywhere, so
# code that includes fmt without linking fmt::fmt still gets the header-only build.
target_include_directories(nv_options SYSTEM INTERFACE "${nv_host_headers}")
target_compile_definitions(nv_options INTERFACE FMT_HEADER_ONLY=1)
# windows.h would otherwise define min and max as macros and break std::min, numeric_limits::max.
target_compile_definitions(nv_options INTERFACE NOMINMAX)

add_library(nv_host_headers INTERFACE)
target_include_directories(nv_host_headers SYSTEM INTERFACE "${nv_host_headers}")
add_library(nv_fmt_header_only INTERFACE)
target_link_libraries(nv_fmt_header_only INTERFACE nv_host_headers)
target_compile_definitions(nv_fmt_header_only INTERFACE FMT_HEADER_ONLY=1)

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
nv_windows_package(fmt)
add_library(fmt::fmt ALIAS nv_fmt_header_only)
add_library(fmt::fmt-header-only ALIAS nv_fmt_header_only)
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
