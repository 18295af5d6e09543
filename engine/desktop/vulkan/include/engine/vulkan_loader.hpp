#pragma once
// Vulkan's functions, taken from the platform's Vulkan loader (vulkan-1.dll, libvulkan.so.1) when
// the first renderer opens rather than linked: a machine without Vulkan still starts the program,
// which then says why it draws nothing. They carry the API's own names in `engine::vk`, so code
// that says `using namespace engine::vk;` reads as any Vulkan program does. Targets that include
// this build with VK_NO_PROTOTYPES (engine_vulkan's public definition): no Vulkan function is
// linked.
//   if (auto loaded = engine::vk::load(); !loaded) report(loaded.error());
#include "engine/native_window.hpp"

#include "base/result.hpp"

#include <vulkan/vulkan.h>

#include <string>

// The loader's exports the engine calls: Vulkan 1.0 and the surface and swapchain extensions.
// The window systems' surface functions are looked up by `create_surface`.
#define ENGINE_VK_FUNCTIONS(X)                   \
    X(vkAcquireNextImageKHR)                     \
    X(vkAllocateCommandBuffers)                  \
    X(vkAllocateDescriptorSets)                  \
    X(vkAllocateMemory)                          \
    X(vkBeginCommandBuffer)                      \
    X(vkBindBufferMemory)                        \
    X(vkBindImageMemory)                         \
    X(vkCmdBeginRenderPass)                      \
    X(vkCmdBindDescriptorSets)                   \
    X(vkCmdBindIndexBuffer)                      \
    X(vkCmdBindPipeline)                         \
    X(vkCmdBindVertexBuffers)                    \
    X(vkCmdCopyBufferToImage)                    \
    X(vkCmdCopyImageToBuffer)                    \
    X(vkCmdDrawIndexed)                          \
    X(vkCmdEndRenderPass)                        \
    X(vkCmdPipelineBarrier)                      \
    X(vkCmdPushConstants)                        \
    X(vkCmdSetScissor)                           \
    X(vkCmdSetViewport)                          \
    X(vkCreateBuffer)                            \
    X(vkCreateCommandPool)                       \
    X(vkCreateDescriptorPool)                    \
    X(vkCreateDescriptorSetLayout)               \
    X(vkCreateDevice)                            \
    X(vkCreateFence)                             \
    X(vkCreateFramebuffer)                       \
    X(vkCreateGraphicsPipelines)                 \
    X(vkCreateImage)                             \
    X(vkCreateImageView)                         \
    X(vkCreateInstance)                          \
    X(vkCreatePipelineCache)                     \
    X(vkCreatePipelineLayout)                    \
    X(vkCreateRenderPass)                        \
    X(vkCreateSampler)                           \
    X(vkCreateSemaphore)                         \
    X(vkCreateShaderModule)                      \
    X(vkCreateSwapchainKHR)                      \
    X(vkDestroyBuffer)                           \
    X(vkDestroyCommandPool)                      \
    X(vkDestroyDescriptorPool)                   \
    X(vkDestroyDescriptorSetLayout)              \
    X(vkDestroyDevice)                           \
    X(vkDestroyFence)                            \
    X(vkDestroyFramebuffer)                      \
    X(vkDestroyImage)                            \
    X(vkDestroyImageView)                        \
    X(vkDestroyInstance)                         \
    X(vkDestroyPipeline)                         \
    X(vkDestroyPipelineCache)                    \
    X(vkDestroyPipelineLayout)                   \
    X(vkDestroyRenderPass)                       \
    X(vkDestroySampler)                          \
    X(vkDestroySemaphore)                        \
    X(vkDestroyShaderModule)                     \
    X(vkDestroySurfaceKHR)                       \
    X(vkDestroySwapchainKHR)                     \
    X(vkDeviceWaitIdle)                          \
    X(vkEndCommandBuffer)                        \
    X(vkEnumeratePhysicalDevices)                \
    X(vkFreeCommandBuffers)                      \
    X(vkFreeDescriptorSets)                      \
    X(vkFreeMemory)                              \
    X(vkGetBufferMemoryRequirements)             \
    X(vkGetDeviceQueue)                          \
    X(vkGetFenceStatus)                          \
    X(vkGetImageMemoryRequirements)              \
    X(vkGetImageSubresourceLayout)               \
    X(vkGetPhysicalDeviceFormatProperties)       \
    X(vkGetPhysicalDeviceImageFormatProperties)  \
    X(vkGetPhysicalDeviceMemoryProperties)       \
    X(vkGetPhysicalDeviceProperties)             \
    X(vkGetPhysicalDeviceQueueFamilyProperties)  \
    X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR) \
    X(vkGetPhysicalDeviceSurfacePresentModesKHR) \
    X(vkGetPhysicalDeviceSurfaceSupportKHR)      \
    X(vkGetSwapchainImagesKHR)                   \
    X(vkMapMemory)                               \
    X(vkQueuePresentKHR)                         \
    X(vkQueueSubmit)                             \
    X(vkQueueWaitIdle)                           \
    X(vkResetCommandBuffer)                      \
    X(vkResetFences)                             \
    X(vkUnmapMemory)                             \
    X(vkUpdateDescriptorSets)                    \
    X(vkWaitForFences)

namespace engine::vk {

#define ENGINE_VK_DECLARE(name) extern PFN_##name name;
ENGINE_VK_FUNCTIONS(ENGINE_VK_DECLARE)
#undef ENGINE_VK_DECLARE

// Opens the loader and takes every function above from it, once per process (later calls answer
// what the first found). The error names the library that could not be opened, and why, or the
// function it lacks.
base::Result<void, std::string> load();
// Any of the loader's exports by name (ImGui's Vulkan back end asks for its own); null when it has
// none of that name, or before `load` succeeded.
PFN_vkVoidFunction function(const char* name);

// The window system's half: the instance extension that makes surfaces of its windows (an error
// for a window system this build draws into none of), and the surface of a window, the caller's
// to destroy.
base::Result<const char*, std::string> surface_extension(NativeWindowSystem system);
base::Result<VkSurfaceKHR, std::string> create_surface(VkInstance instance, const NativeWindowHandle& window);

}  // namespace engine::vk
