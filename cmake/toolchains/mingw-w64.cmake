# Cross-build for 64-bit Windows with mingw-w64 (GCC 12, posix thread model: the win32 thread
# model has no std::thread). Executables link the runtime statically so they need only system
# DLLs; CTest runs them under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NV_MINGW_TRIPLET x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER ${NV_MINGW_TRIPLET}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER ${NV_MINGW_TRIPLET}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER ${NV_MINGW_TRIPLET}-windres)

# Libraries, headers and packages come from the mingw sysroot only, and from the prefix of
# Windows builds of SDL2, ImGui and hidapi when one is given (cmake/WindowsDeps.cmake): the host's
# would not link.
set(CMAKE_FIND_ROOT_PATH /usr/${NV_MINGW_TRIPLET} ${NV_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# LLD links in a twentieth of GNU ld's time (its MinGW driver takes collect2's arguments). This
# GCC's collect2 calls the GNU ld it was built with whatever -fuse-ld says, so a specs file puts
# ld.lld in collect2's place.
find_program(NV_MINGW_LLD ld.lld REQUIRED)
set(NV_MINGW_LINK_FLAGS "-static -specs=${CMAKE_CURRENT_LIST_DIR}/mingw-lld.specs")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${NV_MINGW_LINK_FLAGS}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${NV_MINGW_LINK_FLAGS}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${NV_MINGW_LINK_FLAGS}")

# Debian puts the 64-bit loader outside PATH (/usr/bin/wine wants wine32 first).
find_program(NV_WINE64 wine64 PATHS /usr/lib/wine /usr/lib64/wine)
if(NV_WINE64)
  # Quiet, without the Mono/Gecko installers a fresh prefix would offer, with a test's overrides.
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run" ${NV_WINE64})
else()
  message(WARNING "wine64 not found (install wine64): the Windows tests cannot run")
endif()

# pkg-config must not hand the host's libraries to the Windows build. (Set here, as every
# project() of a subproject reads this file again; so do the projects of try_compile, in this
# very process, which see the prefix only when it is passed on to them.)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NV_WINDOWS_PREFIX)
set(ENV{PKG_CONFIG_LIBDIR} /usr/${NV_MINGW_TRIPLET}/lib/pkgconfig)
if(NV_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "$ENV{PKG_CONFIG_LIBDIR}:${NV_WINDOWS_PREFIX}/lib/pkgconfig")
endif()
set(ENV{PKG_CONFIG_PATH} "")
