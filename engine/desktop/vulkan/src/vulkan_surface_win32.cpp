// Surfaces of Win32 windows.
#include "vulkan_impl.hpp"

#include <windows.h>
// After the types it uses.
#include <vulkan/vulkan_win32.h>

#include <string>
#include <variant>

namespace engine::detail {

base::Result<const char*, std::string> surface_extension(NativeWindowSystem system) {
    if (system != NativeWindowSystem::Win32)
        return base::make_unexpected(std::string("this renderer draws into Win32 windows only"));
    return VK_KHR_WIN32_SURFACE_EXTENSION_NAME;
}

base::Result<VkSurfaceKHR, std::string> create_surface(VkInstance instance,
                                                       const NativeWindowHandle& window) {
    const auto* w = std::get_if<Win32WindowHandle>(&window);
    if (!w || !w->hwnd) return base::make_unexpected(std::string("the window is no Win32 window"));
    VkWin32SurfaceCreateInfoKHR info{VK_STRUCTURE_TYPE_WIN32_SURFACE_CREATE_INFO_KHR};
    info.hinstance = static_cast<HINSTANCE>(w->instance);
    info.hwnd = static_cast<HWND>(w->hwnd);
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    if (VkResult r = vkCreateWin32SurfaceKHR(instance, &info, nullptr, &surface); r != VK_SUCCESS)
        return base::make_unexpected(vk_error("making the window's surface", r));
    return surface;
}

}  // namespace engine::detail
