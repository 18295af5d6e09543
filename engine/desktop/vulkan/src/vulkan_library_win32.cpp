// The Vulkan loader as the DLL that GPU drivers install (or Wine's), looked up in the system's
// folders only: a vulkan-1.dll left in the working folder is never the one loaded.
#include "vulkan_library.hpp"

#include "base/text_win32.hpp"

#include <windows.h>

#include <fmt/format.h>

namespace engine::vk::detail {

const char* const kLibraryName = "vulkan-1.dll";

base::Result<void*, std::string> open_library() {
    HMODULE library = LoadLibraryExW(L"vulkan-1.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library) {
        const DWORD code = GetLastError();
        std::string why = base::win32::system_message(code);
        return base::make_unexpected(fmt::format("{} could not be loaded, error {}{}{}", kLibraryName, code,
                                                 why.empty() ? "" : ": ", why));
    }
    return static_cast<void*>(library);
}

PFN_vkVoidFunction library_function(void* library, const char* name) {
    return reinterpret_cast<PFN_vkVoidFunction>(GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace engine::vk::detail
