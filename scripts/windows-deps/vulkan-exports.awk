# The functions vulkan-1.dll exports, read from the Vulkan headers (vulkan_core.h, vulkan_win32.h):
# those of the core versions and of the window-system extensions the loader serves itself. An
# import library made from them lets the Windows build call Vulkan as the Linux one does.
/^#define VK_(VERSION_[0-9_]+|[A-Z]+_[a-z0-9_]+) 1$/ { section = $2 }
/VKAPI_ATTR .* VKAPI_CALL vk[A-Za-z0-9]+\(/ {
  if (section ~ /^VK_VERSION_1_[0-3]$/ || section ~ /^VK_KHR_(surface|swapchain|display|display_swapchain|win32_surface)$/) {
    match($0, /vk[A-Za-z0-9]+\(/)
    print substr($0, RSTART, RLENGTH - 1)
  }
}
