// The UI pass: the app's UI context, which the window shell feeds with the window's display,
// time and input, drawn last in the frame's render pass, over the scene. ImGui's Vulkan back end
// needs nothing before a frame (its NewFrame only checks that it was set up).
#include "vulkan_impl.hpp"

#include "base/log.hpp"

#include <imgui_impl_vulkan.h>

namespace engine {

using namespace detail;

namespace {

void check(VkResult r) {
    if (r != VK_SUCCESS) base::log::error(kTarget, "ImGui Vulkan call failed: {}", static_cast<int>(r));
}

}  // namespace

// The app's UI context, drawn in this renderer's pass.
void VulkanRenderer::Impl::attach_ui(UiContext context) {
    if (ui) return;
    ui = std::move(context);
    ui->make_current();
    ImGui_ImplVulkan_InitInfo info{};
    info.Instance = instance;
    info.PhysicalDevice = physical;
    info.Device = device;
    info.QueueFamily = queue_family;
    info.Queue = queue;
    info.PipelineCache = VK_NULL_HANDLE;
    info.DescriptorPool = descriptor_pool;
    info.Subpass = 0;
    info.MinImageCount = 2;
    info.ImageCount = 3;
    info.MSAASamples = VK_SAMPLE_COUNT_1_BIT;
    info.CheckVkResultFn = check;
    imgui_vulkan = ImGui_ImplVulkan_Init(&info, render_pass);
}

void VulkanRenderer::Impl::upload_fonts() {
    if (fonts_uploaded || !imgui_vulkan) return;
    VkCommandBufferAllocateInfo cai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    cai.commandPool = command_pool;
    cai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    cai.commandBufferCount = 1;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    vkAllocateCommandBuffers(device, &cai, &cmd);
    VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cmd, &bi);
    ImGui_ImplVulkan_CreateFontsTexture(cmd);
    vkEndCommandBuffer(cmd);
    VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    si.commandBufferCount = 1;
    si.pCommandBuffers = &cmd;
    vkQueueSubmit(queue, 1, &si, VK_NULL_HANDLE);
    vkQueueWaitIdle(queue);
    ImGui_ImplVulkan_DestroyFontUploadObjects();
    vkFreeCommandBuffers(device, command_pool, 1, &cmd);
    fonts_uploaded = true;
}

// Ends the UI frame; its draw data when there is something to draw it into.
ImDrawData* VulkanRenderer::Impl::end_ui_frame(World* world) {
    return ui ? ui->end_frame(world) : nullptr;
}

void VulkanRenderer::Impl::draw_ui(ImDrawData* data, Frame& f) {
    if (data && imgui_vulkan && fonts_uploaded) ImGui_ImplVulkan_RenderDrawData(data, f.cmd, VK_NULL_HANDLE);
}

}  // namespace engine
