// The table of Vulkan's functions, filled from the loader's exports: core and window-system
// functions the loader dispatches itself, valid for every instance and device, as a linked
// import would be.
#include "engine/vulkan_loader.hpp"

#include "vulkan_library.hpp"

#include <fmt/format.h>

namespace engine::vk {

#define ENGINE_VK_DEFINE(name) PFN_##name name = nullptr;
ENGINE_VK_FUNCTIONS(ENGINE_VK_DEFINE)
#undef ENGINE_VK_DEFINE

namespace {

void* library = nullptr;

base::Result<void, std::string> load_once() {
    auto opened = detail::open_library();
    if (!opened) return base::make_unexpected(opened.error());
    const char* missing = nullptr;
#define ENGINE_VK_LOAD(name)                                                       \
    name = reinterpret_cast<PFN_##name>(detail::library_function(*opened, #name)); \
    if (!(name) && !missing) missing = #name;
    ENGINE_VK_FUNCTIONS(ENGINE_VK_LOAD)
#undef ENGINE_VK_LOAD
    if (missing) return base::make_unexpected(fmt::format("{} has no {}", detail::kLibraryName, missing));
    library = *opened;
    return {};
}

}  // namespace

base::Result<void, std::string> load() {
    static const base::Result<void, std::string> loaded = load_once();
    return loaded;
}

PFN_vkVoidFunction function(const char* name) {
    if (!load()) return nullptr;
    return detail::library_function(library, name);
}

}  // namespace engine::vk
