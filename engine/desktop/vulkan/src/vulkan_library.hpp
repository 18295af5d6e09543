#pragma once
// The platform's half of the loader (vulkan_library_posix.cpp, vulkan_library_win32.cpp): the
// Vulkan loader's shared library, opened for the rest of the process, and its exports by name.
#include "engine/vulkan_loader.hpp"

#include "base/result.hpp"

#include <string>

namespace engine::vk::detail {

// The library's name as the platform looks it up ("vulkan-1.dll", "libvulkan.so.1").
extern const char* const kLibraryName;

// Opened once and never closed: its functions stay valid while anything may call them.
base::Result<void*, std::string> open_library();
PFN_vkVoidFunction library_function(void* library, const char* name);

}  // namespace engine::vk::detail
