// Surfaces of X windows, on the shell's own Xlib connection.
#include "vulkan_impl.hpp"

#include <X11/Xlib.h>
// After the types it uses.
#include <vulkan/vulkan_xlib.h>

#include <string>
#include <variant>

namespace engine::detail {

base::Result<const char*, std::string> surface_extension(NativeWindowSystem system) {
    if (system != NativeWindowSystem::Xlib)
        return base::make_unexpected(std::string("this renderer draws into X windows only"));
    return VK_KHR_XLIB_SURFACE_EXTENSION_NAME;
}

base::Result<VkSurfaceKHR, std::string> create_surface(VkInstance instance,
                                                       const NativeWindowHandle& window) {
    const auto* x = std::get_if<XlibWindowHandle>(&window);
    if (!x || !x->display || !x->window)
        return base::make_unexpected(std::string("the window is no X window"));
    VkXlibSurfaceCreateInfoKHR info{VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR};
    info.dpy = static_cast<Display*>(x->display);
    info.window = static_cast<::Window>(x->window);
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    if (VkResult r = vkCreateXlibSurfaceKHR(instance, &info, nullptr, &surface); r != VK_SUCCESS)
        return base::make_unexpected(vk_error("making the window's surface", r));
    return surface;
}

}  // namespace engine::detail
