#pragma once
// What the Vulkan renderer draws into, as the window shell gives it: the instance extensions a
// window's surface needs, the surface and the size of a shell window, and word that something
// happened to a window. The renderer knows nothing else of the shell or its toolkit.
#include "engine/window.hpp"

#include "base/result.hpp"

#include <vulkan/vulkan.h>

#include <glm/vec2.hpp>

#include <string>
#include <vector>

namespace engine {

class VulkanSurfaces {
public:
    virtual ~VulkanSurfaces() = default;
    // The names live as long as the shell; an error when its window system has no Vulkan.
    virtual base::Result<std::vector<const char*>, std::string> instance_extensions() const = 0;
    // A surface of the window on `instance`, the renderer's to destroy; the window is the one
    // drawn into until another is given a surface.
    virtual base::Result<VkSurfaceKHR, std::string> create_surface(ShellWindowId id, VkInstance instance) = 0;
    // The pixels a surface of the window has; zero when it has none.
    virtual glm::uvec2 drawable_size(ShellWindowId id) const = 0;
    // True once after anything happened to the window (exposed after being covered, shown,
    // moved, resized): it may have lost its pixels.
    virtual bool take_window_event(ShellWindowId id) = 0;
};

}  // namespace engine
