// One frame of the Vulkan renderer, and the steps it takes in order.
#include "vulkan_impl.hpp"

#include "engine/camera.hpp"
#include "engine/late_camera.hpp"
#include "engine/transform.hpp"

#include "base/log.hpp"

#include <glm/gtc/matrix_transform.hpp>

namespace engine {

using namespace detail;

// The frame, in order: what finished frames left behind is freed, the UI frame ended and the
// camera turned by the late steps; a frame that would show what the last one showed ends
// there. Else a swapchain image is taken, the textures written, the camera read again as late
// as can be, the scene and then the UI drawn, the image copied back when a screenshot is asked
// for, submitted and presented.
void VulkanRenderer::Impl::render(World& world) {
    times.begun = std::chrono::steady_clock::now();
    bury_done();
    Frame* frame = prepare(world);
    if (!frame) {
        end_ui_frame(nullptr);
        return;
    }
    ImDrawData* ui_data = end_ui_frame(&world);
    run_late_camera_update(world);
    if (!must_draw(world, camera_view(world), ui_data)) {
        skip_frame();
        return;
    }
    redraw = false;
    const std::optional<Acquired> acquired = acquire(*frame);
    if (!acquired) {
        redraw = true;
        return;
    }
    Frame& f = *frame;
    const std::uint32_t image_index = acquired->image_index;
    write_textures(world, f);
    times.written = std::chrono::steady_clock::now();
    drop_gone_assets(world);

    // The camera, turned by the late steps right before it is read: the pose is the newest.
    run_late_camera_update(world);
    const CameraView camera = camera_view(world);
    times.camera_read = std::chrono::steady_clock::now();
    lit.begin_frame(world, f.cmd, frame_number, camera.view_proj, camera.position);
    const std::vector<LitDraw> lit_draws = lit_draws_of(world, camera);

    // Depth is only read where a lit mesh is drawn: without one it is not cleared either.
    begin_render_pass(f, image_index, camera.clear, !lit_draws.empty());
    draw_scene(world, f, camera, lit_draws);
    draw_ui(ui_data, f);
    vkCmdEndRenderPass(f.cmd);

    const bool copying = screenshot_requested && can_copy_from_swapchain;
    if (copying) record_readback(f.cmd, images[image_index]);
    vkEndCommandBuffer(f.cmd);
    submit(f, image_index);
    const bool rebuild = present(image_index, camera.rotation) || acquired->rebuild;
    note_drawn(camera);
    if (copying) {
        vkWaitForFences(device, 1, &f.fence, VK_TRUE, UINT64_MAX);
        finish_readback();
        screenshot_requested = false;
    }
    ++frame_number;
    if (rebuild) build_swapchain();
}

// The window set up and the swapchain at its size, and the frame in flight whose last use is
// done; none when there is nothing to draw into.
VulkanRenderer::Impl::Frame* VulkanRenderer::Impl::prepare(World& world) {
    if (!attach(world)) return nullptr;
    note_window_events();
    upload_fonts();
    glm::uvec2 drawable = windows->drawable_size(window_id);
    if (extent.width != drawable.x || extent.height != drawable.y || !swapchain) build_swapchain();
    if (extent.width == 0 || extent.height == 0) return nullptr;
    Frame& f = frames[frame_number % kFramesInFlight];
    vkWaitForFences(device, 1, &f.fence, VK_TRUE, UINT64_MAX);
    return &f;
}

// A swapchain image taken and the frame's commands begun; none when the swapchain cannot give one.
std::optional<VulkanRenderer::Impl::Acquired> VulkanRenderer::Impl::acquire(Frame& f) {
    std::uint32_t image_index = 0;
    VkResult acquired =
        vkAcquireNextImageKHR(device, swapchain, UINT64_MAX, f.image_available, VK_NULL_HANDLE, &image_index);
    if (acquired == VK_ERROR_OUT_OF_DATE_KHR) {
        build_swapchain();
        return std::nullopt;
    }
    if (acquired != VK_SUCCESS && acquired != VK_SUBOPTIMAL_KHR) {
        base::log::error(kTarget, "{}", vk_error("acquiring a swapchain image", acquired));
        return std::nullopt;
    }
    vkResetFences(device, 1, &f.fence);
    vkResetCommandBuffer(f.cmd, 0);
    VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(f.cmd, &bi);
    return Acquired{&f, image_index, acquired == VK_SUBOPTIMAL_KHR};
}

void VulkanRenderer::Impl::begin_render_pass(Frame& f, std::uint32_t image_index, glm::vec4 clear,
                                             bool depth) {
    VkClearValue clears[2];
    clears[0].color = {{clear.r, clear.g, clear.b, clear.a}};
    clears[1].depthStencil = {1.0f, 0};
    VkRenderPassBeginInfo rbi{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    rbi.renderPass = depth ? render_pass : render_pass_without_depth;
    if (depth) ++depth_clears;
    rbi.framebuffer = framebuffers[image_index];
    rbi.renderArea = {{0, 0}, extent};
    rbi.clearValueCount = 2;
    rbi.pClearValues = clears;
    vkCmdBeginRenderPass(f.cmd, &rbi, VK_SUBPASS_CONTENTS_INLINE);
    VkViewport viewport{0, 0, static_cast<float>(extent.width), static_cast<float>(extent.height), 0, 1};
    VkRect2D scissor{{0, 0}, extent};
    vkCmdSetViewport(f.cmd, 0, 1, &viewport);
    vkCmdSetScissor(f.cmd, 0, 1, &scissor);
}

void VulkanRenderer::Impl::submit(Frame& f, std::uint32_t image_index) {
    VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    si.waitSemaphoreCount = 1;
    si.pWaitSemaphores = &f.image_available;
    si.pWaitDstStageMask = &wait_stage;
    si.commandBufferCount = 1;
    si.pCommandBuffers = &f.cmd;
    si.signalSemaphoreCount = 1;
    si.pSignalSemaphores = &render_finished[image_index];
    if (VkResult r = vkQueueSubmit(queue, 1, &si, f.fence); r != VK_SUCCESS)
        base::log::error(kTarget, "{}", vk_error("submitting the frame", r));
    times.submitted = std::chrono::steady_clock::now();
}

// True when the swapchain wants building again.
bool VulkanRenderer::Impl::present(std::uint32_t image_index, glm::quat rotation) {
    VkPresentInfoKHR pi{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    pi.waitSemaphoreCount = 1;
    pi.pWaitSemaphores = &render_finished[image_index];
    pi.swapchainCount = 1;
    pi.pSwapchains = &swapchain;
    pi.pImageIndices = &image_index;
    VkResult presented_result = vkQueuePresentKHR(queue, &pi);
    if (presented_result == VK_SUCCESS || presented_result == VK_SUBOPTIMAL_KHR) {
        ++presented;
        times.presented = std::chrono::steady_clock::now();
        trace_frame(rotation);
    }
    return presented_result == VK_ERROR_OUT_OF_DATE_KHR || presented_result == VK_SUBOPTIMAL_KHR;
}

namespace {
long long ns(std::chrono::steady_clock::time_point t) {
    return static_cast<long long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
}
}  // namespace

std::FILE* VulkanRenderer::Impl::trace_file() {
    if (!options.frame_trace.empty() && !trace) trace = std::fopen(options.frame_trace.c_str(), "a");
    return trace;
}

void VulkanRenderer::Impl::trace_frame(glm::quat rotation) {
    if (std::FILE* out = trace_file()) {
        std::fprintf(out, "%lld %lld %.9g %.9g %.9g %.9g %lld %lld %lld\n", ns(times.camera_read),
                     ns(times.presented), rotation.x, rotation.y, rotation.z, rotation.w, ns(times.begun),
                     ns(times.written), ns(times.submitted));
        std::fflush(out);
    }
}

void VulkanRenderer::Impl::trace_skipped() {
    if (std::FILE* out = trace_file()) {
        std::fprintf(out, "skipped %lld\n", ns(times.begun));
        std::fflush(out);
    }
}

VulkanRenderer::Impl::CameraView VulkanRenderer::Impl::camera_view(World& world) const {
    CameraView view;
    if (const ClearColor* cc = world.get_resource<ClearColor>()) view.clear = cc->color;
    const auto drawn = drawn_camera(world);
    if (!drawn) return view;
    const PerspectiveProjection& proj = drawn->projection;
    const GlobalTransform& global = drawn->global;
    float aspect = static_cast<float>(extent.width) / static_cast<float>(extent.height);
    glm::mat4 p = glm::perspectiveRH_ZO(proj.fov, aspect, proj.near, proj.far);
    p[1][1] *= -1.0f;  // Vulkan's y points down
    view.projection = p;
    view.view_proj = p * glm::inverse(global.matrix);
    view.position = global.translation();
    view.rotation = global.compute_transform().rotation;
    if (drawn->camera.clear_color) view.clear = *drawn->camera.clear_color;
    return view;
}

}  // namespace engine
