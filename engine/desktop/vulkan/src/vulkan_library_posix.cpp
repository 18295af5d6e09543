// The Vulkan loader as a shared object found by the dynamic linker.
#include "vulkan_library.hpp"

#include <dlfcn.h>

namespace engine::vk::detail {

const char* const kLibraryName = "libvulkan.so.1";

base::Result<void*, std::string> open_library() {
    void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        return base::make_unexpected(std::string(why ? why : kLibraryName));
    }
    return library;
}

PFN_vkVoidFunction library_function(void* library, const char* name) {
    return reinterpret_cast<PFN_vkVoidFunction>(dlsym(library, name));
}

}  // namespace engine::vk::detail
