// The UI pass: the app's UI context fed with the window's input and drawn last in the frame's
// render pass, over the scene.
#include "vulkan_impl.hpp"

#include "base/log.hpp"

#include <imgui_impl_sdl.h>
#include <imgui_impl_vulkan.h>

#include <cfloat>

namespace engine {

using namespace detail;

namespace {

void check(VkResult r) {
    if (r != VK_SUCCESS) base::log::error(kTarget, "ImGui Vulkan call failed: {}", static_cast<int>(r));
}

}  // namespace

// The app's UI context, drawn in this renderer's pass and fed by its window.
void VulkanRenderer::Impl::attach_ui(UiContext context) {
    if (ui) return;
    ui = std::move(context);
    ui->make_current();
    ui->set_frame_feed([this] { new_ui_frame(); });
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

// While a button is held SDL keeps reporting motion outside the window (it captures the
// mouse), so a drag goes on past the edge.
void VulkanRenderer::Impl::follow_pointer(const SDL_Event& e) {
    if (!window) return;
    const Uint32 id = SDL_GetWindowID(window);
    switch (e.type) {
        case SDL_MOUSEMOTION:
            if (e.motion.windowID == id)
                pointer = ImVec2(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.windowID == id) {
                pointer = ImVec2(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
                const std::size_t index = e.button.button == SDL_BUTTON_LEFT    ? 0
                                          : e.button.button == SDL_BUTTON_RIGHT ? 1
                                          : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                                 : buttons.size();
                if (index < buttons.size()) buttons[index] = e.type == SDL_MOUSEBUTTONDOWN;
            }
            break;
        case SDL_WINDOWEVENT:
            if (e.window.windowID != id) break;
            if (e.window.event == SDL_WINDOWEVENT_LEAVE) pointer.reset();
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) buttons = {};
            break;
        default:
            break;
    }
}

// The frame's display, time and pointer, from the window (the context is current).
void VulkanRenderer::Impl::new_ui_frame() {
    ImGuiIO& io = ImGui::GetIO();
    if (imgui_sdl) {
        ImGui_ImplSDL2_NewFrame();
        io.MousePos = pointer.value_or(ImVec2(-FLT_MAX, -FLT_MAX));
        for (std::size_t i = 0; i < buttons.size(); ++i) io.MouseDown[i] = buttons[i];
    } else {
        io.DisplaySize = ImVec2(1280.0f, 720.0f);
        io.DeltaTime = 1.0f / 60.0f;
    }
    if (imgui_vulkan) ImGui_ImplVulkan_NewFrame();
}

// Ends the UI frame; its draw data when there is something to draw it into.
ImDrawData* VulkanRenderer::Impl::end_ui_frame(World* world) {
    return ui ? ui->end_frame(world) : nullptr;
}

// The window's events, for the UI and its pointer.
void VulkanRenderer::Impl::process_ui_event(const SDL_Event& e) {
    note_window_event(e);
    if (!imgui_sdl) return;
    ui->make_current();
    ImGui_ImplSDL2_ProcessEvent(&e);
    follow_pointer(e);
}

void VulkanRenderer::Impl::draw_ui(ImDrawData* data, Frame& f) {
    if (data && imgui_vulkan && fonts_uploaded) ImGui_ImplVulkan_RenderDrawData(data, f.cmd, VK_NULL_HANDLE);
}

}  // namespace engine
