// Frame time of the Vulkan renderer at 1920×1080 on lavapipe (on Linux under a private Xvfb, on
// Windows on the desktop it runs on: under Wine, the X server Wine was started on): a bare clear
// and present against four screens showing 1920×1080 desktops as a capture lends them (B, G, R, X
// rows in the capture's own buffers, with their changed rows marked): every row new every
// frame, a still desktop drawn every frame, a still desktop with a still head (its frames are
// not drawn), a tenth of the rows new; and a 2×2 grid that fills the view. The floor is the
// bench's four screens drawn by a bare Vulkan program of its own: what this machine's software
// GPU takes for those quads, their present included. The CPU column is the whole process's
// (lavapipe's threads and the row pool's included). Each case gives its wall and CPU time per
// frame against the floor's and the bare frame's latest runs in the same process (`*_vs_floor`,
// `*_vs_bare`). Compare within one run, interleaved:
//   engine_render_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include "engine/default_plugins.hpp"
#include "engine/desktop_backends.hpp"
#include "engine/mesh.hpp"
#include "engine/vulkan_loader.hpp"

#include "render_bench_platform.hpp"
#include "testsupport/temp_env.hpp"

#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>

#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {
using namespace engine;
using namespace engine::vk;

constexpr std::uint32_t kWidth = 1920, kHeight = 1080;

// The renderer's own shaders for screens.
constexpr std::uint32_t kMeshVert[] =
#include "mesh.vert.inc"
    ;
constexpr std::uint32_t kUnlitFrag[] =
#include "unlit.frag.inc"
    ;

// The floor: the bench's four screens as a bare Vulkan program draws them, with no engine, no
// ECS and no screens' bookkeeping. The same window (the engine's shell makes it, and the surface
// comes from its native handle, as the renderer's does), swapchain (format, image count, present
// mode), render pass (colour cleared, depth left alone), shaders, sampler, quads and linear 960×540
// textures (what the renderer samples on a CPU device), two frames in flight; the shell's events
// are read each frame as the engine reads them.
class Floor {
  public:
    explicit Floor(SdlWindowShell& shell) : shell_(shell) {
        auto surface_extension = vk::surface_extension(shell_.window_system());
        if (!surface_extension) return;
        const char* extensions[] = {VK_KHR_SURFACE_EXTENSION_NAME, *surface_extension};
        VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
        app.apiVersion = VK_API_VERSION_1_1;
        VkInstanceCreateInfo ici{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
        ici.pApplicationInfo = &app;
        ici.enabledExtensionCount = 2;
        ici.ppEnabledExtensionNames = extensions;
        if (vkCreateInstance(&ici, nullptr, &instance_) != VK_SUCCESS) return;
        std::uint32_t count = 1;
        if (vkEnumeratePhysicalDevices(instance_, &count, &physical_) < 0 || count == 0) return;
        vkGetPhysicalDeviceMemoryProperties(physical_, &memory_);
        const float priority = 1.0f;
        VkDeviceQueueCreateInfo qci{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
        qci.queueCount = 1;
        qci.pQueuePriorities = &priority;
        const char* swapchain_extension = VK_KHR_SWAPCHAIN_EXTENSION_NAME;
        VkDeviceCreateInfo dci{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
        dci.queueCreateInfoCount = 1;
        dci.pQueueCreateInfos = &qci;
        dci.enabledExtensionCount = 1;
        dci.ppEnabledExtensionNames = &swapchain_extension;
        if (vkCreateDevice(physical_, &dci, nullptr, &device_) != VK_SUCCESS) return;
        vkGetDeviceQueue(device_, 0, 0, &queue_);
        VkCommandPoolCreateInfo pci{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
        pci.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        vkCreateCommandPool(device_, &pci, nullptr, &pool_);
        for (InFlight& f : frames_) {
            VkCommandBufferAllocateInfo cai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
            cai.commandPool = pool_;
            cai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
            cai.commandBufferCount = 1;
            vkAllocateCommandBuffers(device_, &cai, &f.cmd);
            VkFenceCreateInfo fci{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
            fci.flags = VK_FENCE_CREATE_SIGNALED_BIT;
            vkCreateFence(device_, &fci, nullptr, &f.fence);
            VkSemaphoreCreateInfo sci{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
            vkCreateSemaphore(device_, &sci, nullptr, &f.acquired);
        }
        make_render_pass();
        make_pipeline();
        make_quads();
        ok_ = true;
    }
    ~Floor() {
        if (!device_) {
            if (instance_) vkDestroyInstance(instance_, nullptr);
            return;
        }
        vkDeviceWaitIdle(device_);
        close_window();
        for (Texture& t : textures_) {
            vkDestroyImageView(device_, t.view, nullptr);
            vkDestroyImage(device_, t.image, nullptr);
            vkFreeMemory(device_, t.memory, nullptr);
        }
        vkDestroyBuffer(device_, quad_, nullptr);
        vkFreeMemory(device_, quad_memory_, nullptr);
        vkDestroyPipeline(device_, pipeline_, nullptr);
        vkDestroyPipelineLayout(device_, layout_, nullptr);
        vkDestroyDescriptorPool(device_, descriptors_, nullptr);
        vkDestroyDescriptorSetLayout(device_, set_layout_, nullptr);
        vkDestroySampler(device_, sampler_, nullptr);
        vkDestroyRenderPass(device_, render_pass_, nullptr);
        for (InFlight& f : frames_) {
            vkDestroyFence(device_, f.fence, nullptr);
            vkDestroySemaphore(device_, f.acquired, nullptr);
        }
        vkDestroyCommandPool(device_, pool_, nullptr);
        vkDestroyDevice(device_, nullptr);
        vkDestroyInstance(instance_, nullptr);
    }
    bool ok() const { return ok_; }

    // A window of its own over the engine's for one run (raised, so its presents are not clipped),
    // closed after it so the engine's window shows again.
    bool open_window() {
        Window window;
        window.title = "floor";
        window.decorations = false;
        window.position = WindowPosition::at_physical({0, 0});
        window.resolution.set_physical(kWidth, kHeight);
        ShellWindowState state;
        window_ = shell_.create_window(window, nullptr, nullptr, state);
        if (!window_) return false;
        auto surface = shell_.draw_into(window_).and_then(
            [this](const NativeWindowHandle& handle) { return vk::create_surface(instance_, handle); });
        if (!surface) return false;
        surface_ = *surface;
        VkSurfaceCapabilitiesKHR caps;
        vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical_, surface_, &caps);
        std::uint32_t image_count = caps.minImageCount + 1;
        if (caps.maxImageCount > 0) image_count = std::min(image_count, caps.maxImageCount);
        VkSwapchainCreateInfoKHR sci{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
        sci.surface = surface_;
        sci.minImageCount = image_count;
        sci.imageFormat = VK_FORMAT_B8G8R8A8_UNORM;
        sci.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
        sci.imageExtent = {kWidth, kHeight};
        sci.imageArrayLayers = 1;
        sci.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
        sci.preTransform = caps.currentTransform;
        sci.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
        sci.presentMode = VK_PRESENT_MODE_IMMEDIATE_KHR;
        sci.clipped = VK_TRUE;
        if (vkCreateSwapchainKHR(device_, &sci, nullptr, &swapchain_) != VK_SUCCESS) return false;
        std::uint32_t n = 0;
        vkGetSwapchainImagesKHR(device_, swapchain_, &n, nullptr);
        std::vector<VkImage> images(n);
        vkGetSwapchainImagesKHR(device_, swapchain_, &n, images.data());
        depth_ = make_image(VK_FORMAT_D32_SFLOAT, kWidth, kHeight, VK_IMAGE_TILING_OPTIMAL,
                            VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT,
                            VK_IMAGE_ASPECT_DEPTH_BIT);
        for (VkImage image : images) {
            Target t;
            t.view = view_of(image, VK_FORMAT_B8G8R8A8_UNORM, VK_IMAGE_ASPECT_COLOR_BIT);
            VkImageView attachments[] = {t.view, depth_.view};
            VkFramebufferCreateInfo fci{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
            fci.renderPass = render_pass_;
            fci.attachmentCount = 2;
            fci.pAttachments = attachments;
            fci.width = kWidth;
            fci.height = kHeight;
            fci.layers = 1;
            vkCreateFramebuffer(device_, &fci, nullptr, &t.framebuffer);
            VkSemaphoreCreateInfo semci{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
            vkCreateSemaphore(device_, &semci, nullptr, &t.drawn);
            targets_.push_back(t);
        }
        return true;
    }
    void close_window() {
        if (!window_) return;
        vkDeviceWaitIdle(device_);
        for (Target& t : targets_) {
            vkDestroyFramebuffer(device_, t.framebuffer, nullptr);
            vkDestroyImageView(device_, t.view, nullptr);
            vkDestroySemaphore(device_, t.drawn, nullptr);
        }
        targets_.clear();
        vkDestroyImageView(device_, depth_.view, nullptr);
        vkDestroyImage(device_, depth_.image, nullptr);
        vkFreeMemory(device_, depth_.memory, nullptr);
        depth_ = {};
        if (swapchain_) vkDestroySwapchainKHR(device_, swapchain_, nullptr);
        if (surface_) vkDestroySurfaceKHR(instance_, surface_, nullptr);
        swapchain_ = VK_NULL_HANDLE;
        surface_ = VK_NULL_HANDLE;
        shell_.destroy_window(window_);
        window_ = 0;
    }

    // One frame: events read, the frame in flight's last use waited for, an image taken, the
    // four quads drawn, submitted and presented.
    void frame() {
        events_.clear();
        shell_.poll(events_);
        InFlight& f = frames_[frame_++ % frames_.size()];
        vkWaitForFences(device_, 1, &f.fence, VK_TRUE, UINT64_MAX);
        std::uint32_t index = 0;
        vkAcquireNextImageKHR(device_, swapchain_, UINT64_MAX, f.acquired, VK_NULL_HANDLE, &index);
        vkResetFences(device_, 1, &f.fence);
        vkResetCommandBuffer(f.cmd, 0);
        VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(f.cmd, &bi);
        if (!textures_ready_) make_textures_readable(f.cmd);
        VkClearValue clears[2] = {};
        clears[0].color = {{0.0f, 0.0f, 0.0f, 1.0f}};
        VkRenderPassBeginInfo rbi{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
        rbi.renderPass = render_pass_;
        rbi.framebuffer = targets_[index].framebuffer;
        rbi.renderArea = {{0, 0}, {kWidth, kHeight}};
        rbi.clearValueCount = 2;
        rbi.pClearValues = clears;
        vkCmdBeginRenderPass(f.cmd, &rbi, VK_SUBPASS_CONTENTS_INLINE);
        VkViewport viewport{0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight), 0, 1};
        VkRect2D scissor{{0, 0}, {kWidth, kHeight}};
        vkCmdSetViewport(f.cmd, 0, 1, &viewport);
        vkCmdSetScissor(f.cmd, 0, 1, &scissor);
        vkCmdBindPipeline(f.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_);
        VkDeviceSize zero = 0;
        vkCmdBindVertexBuffers(f.cmd, 0, 1, &quad_, &zero);
        vkCmdBindIndexBuffer(f.cmd, quad_, sizeof(Vertex) * 4, VK_INDEX_TYPE_UINT32);
        glm::mat4 proj =
            glm::perspectiveRH_ZO(0.785398163f, static_cast<float>(kWidth) / kHeight, 0.1f, 1000.0f);
        proj[1][1] *= -1.0f;
        const glm::mat4 view = glm::lookAt(glm::vec3(0, 0, 4), glm::vec3(0), glm::vec3(0, 1, 0));
        for (std::size_t i = 0; i < textures_.size(); ++i) {
            const glm::vec3 at(i % 2 == 0 ? -0.85f : 0.85f, i < 2 ? 0.5f : -0.5f, 0.0f);
            Push pc;
            pc.mvp = proj * view * glm::translate(glm::mat4(1.0f), at);
            vkCmdBindDescriptorSets(f.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout_, 0, 1, &textures_[i].set,
                                    0, nullptr);
            vkCmdPushConstants(f.cmd, layout_, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                               sizeof pc, &pc);
            vkCmdDrawIndexed(f.cmd, 6, 1, 0, 0, 0);
        }
        vkCmdEndRenderPass(f.cmd);
        vkEndCommandBuffer(f.cmd);
        VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
        si.waitSemaphoreCount = 1;
        si.pWaitSemaphores = &f.acquired;
        si.pWaitDstStageMask = &wait_stage;
        si.commandBufferCount = 1;
        si.pCommandBuffers = &f.cmd;
        si.signalSemaphoreCount = 1;
        si.pSignalSemaphores = &targets_[index].drawn;
        vkQueueSubmit(queue_, 1, &si, f.fence);
        VkPresentInfoKHR pi{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
        pi.waitSemaphoreCount = 1;
        pi.pWaitSemaphores = &targets_[index].drawn;
        pi.swapchainCount = 1;
        pi.pSwapchains = &swapchain_;
        pi.pImageIndices = &index;
        vkQueuePresentKHR(queue_, &pi);
    }

  private:
    struct Vertex {
        glm::vec3 position, normal;
        glm::vec2 uv;
    };
    struct Push {
        glm::mat4 mvp;
        glm::vec4 n0{1, 0, 0, 0}, n1{0, 1, 0, 0}, n2{0, 0, 1, 0};
        glm::vec4 color{1.0f};
    };
    struct Texture {
        VkImage image = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        VkImageView view = VK_NULL_HANDLE;
        VkDescriptorSet set = VK_NULL_HANDLE;
    };
    struct Target {
        VkImageView view = VK_NULL_HANDLE;
        VkFramebuffer framebuffer = VK_NULL_HANDLE;
        VkSemaphore drawn = VK_NULL_HANDLE;
    };
    struct InFlight {
        VkCommandBuffer cmd = VK_NULL_HANDLE;
        VkFence fence = VK_NULL_HANDLE;
        VkSemaphore acquired = VK_NULL_HANDLE;
    };

    std::uint32_t memory_type(std::uint32_t bits, VkMemoryPropertyFlags want) const {
        for (std::uint32_t i = 0; i < memory_.memoryTypeCount; ++i)
            if ((bits & (1u << i)) && (memory_.memoryTypes[i].propertyFlags & want) == want) return i;
        return 0;
    }
    VkImageView view_of(VkImage image, VkFormat format, VkImageAspectFlags aspect) const {
        VkImageViewCreateInfo vci{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        vci.image = image;
        vci.viewType = VK_IMAGE_VIEW_TYPE_2D;
        vci.format = format;
        vci.subresourceRange = {aspect, 0, 1, 0, 1};
        VkImageView view = VK_NULL_HANDLE;
        vkCreateImageView(device_, &vci, nullptr, &view);
        return view;
    }
    Texture make_image(VkFormat format, std::uint32_t w, std::uint32_t h, VkImageTiling tiling,
                       VkImageUsageFlags usage, VkMemoryPropertyFlags memory,
                       VkImageAspectFlags aspect) const {
        Texture t;
        VkImageCreateInfo ici{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
        ici.imageType = VK_IMAGE_TYPE_2D;
        ici.format = format;
        ici.extent = {w, h, 1};
        ici.mipLevels = ici.arrayLayers = 1;
        ici.samples = VK_SAMPLE_COUNT_1_BIT;
        ici.tiling = tiling;
        ici.usage = usage;
        ici.initialLayout =
            tiling == VK_IMAGE_TILING_LINEAR ? VK_IMAGE_LAYOUT_PREINITIALIZED : VK_IMAGE_LAYOUT_UNDEFINED;
        vkCreateImage(device_, &ici, nullptr, &t.image);
        VkMemoryRequirements req;
        vkGetImageMemoryRequirements(device_, t.image, &req);
        VkMemoryAllocateInfo mai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        mai.allocationSize = req.size;
        mai.memoryTypeIndex = memory_type(req.memoryTypeBits, memory);
        vkAllocateMemory(device_, &mai, nullptr, &t.memory);
        vkBindImageMemory(device_, t.image, t.memory, 0);
        t.view = view_of(t.image, format, aspect);
        return t;
    }
    void make_render_pass() {
        VkAttachmentDescription attachments[2] = {};
        attachments[0].format = VK_FORMAT_B8G8R8A8_UNORM;
        attachments[0].samples = VK_SAMPLE_COUNT_1_BIT;
        attachments[0].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        attachments[0].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachments[0].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        attachments[0].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        attachments[0].initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        attachments[0].finalLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
        attachments[1] = attachments[0];
        attachments[1].format = VK_FORMAT_D32_SFLOAT;
        attachments[1].loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;  // screens alone read no depth
        attachments[1].storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        attachments[1].finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        VkAttachmentReference color{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        VkAttachmentReference depth{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
        VkSubpassDescription subpass{};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = 1;
        subpass.pColorAttachments = &color;
        subpass.pDepthStencilAttachment = &depth;
        VkSubpassDependency dep{};
        dep.srcSubpass = VK_SUBPASS_EXTERNAL;
        dep.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT |
                           VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                           VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
        dep.dstStageMask = dep.srcStageMask;
        dep.srcAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
        dep.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT |
                            VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT |
                            VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT;
        VkRenderPassCreateInfo rpci{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
        rpci.attachmentCount = 2;
        rpci.pAttachments = attachments;
        rpci.subpassCount = 1;
        rpci.pSubpasses = &subpass;
        rpci.dependencyCount = 1;
        rpci.pDependencies = &dep;
        vkCreateRenderPass(device_, &rpci, nullptr, &render_pass_);
    }
    VkShaderModule shader(const std::uint32_t* code, std::size_t bytes) const {
        VkShaderModuleCreateInfo ci{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
        ci.codeSize = bytes;
        ci.pCode = code;
        VkShaderModule m = VK_NULL_HANDLE;
        vkCreateShaderModule(device_, &ci, nullptr, &m);
        return m;
    }
    void make_pipeline() {
        VkSamplerCreateInfo sci{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
        sci.magFilter = sci.minFilter = VK_FILTER_LINEAR;
        sci.addressModeU = sci.addressModeV = sci.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        vkCreateSampler(device_, &sci, nullptr, &sampler_);
        VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1,
                                             VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
        VkDescriptorSetLayoutCreateInfo dslci{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
        dslci.bindingCount = 1;
        dslci.pBindings = &binding;
        vkCreateDescriptorSetLayout(device_, &dslci, nullptr, &set_layout_);
        VkPushConstantRange range{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(Push)};
        VkPipelineLayoutCreateInfo plci{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
        plci.setLayoutCount = 1;
        plci.pSetLayouts = &set_layout_;
        plci.pushConstantRangeCount = 1;
        plci.pPushConstantRanges = &range;
        vkCreatePipelineLayout(device_, &plci, nullptr, &layout_);

        VkShaderModule vert = shader(kMeshVert, sizeof kMeshVert),
                       frag = shader(kUnlitFrag, sizeof kUnlitFrag);
        VkPipelineShaderStageCreateInfo stages[2] = {{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO},
                                                     {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO}};
        stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
        stages[0].module = vert;
        stages[0].pName = "main";
        stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
        stages[1].module = frag;
        stages[1].pName = "main";
        VkVertexInputBindingDescription vertex{0, sizeof(Vertex), VK_VERTEX_INPUT_RATE_VERTEX};
        VkVertexInputAttributeDescription attributes[3] = {
            {0, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(Vertex, position)},
            {1, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(Vertex, normal)},
            {2, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(Vertex, uv)}};
        VkPipelineVertexInputStateCreateInfo vi{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
        vi.vertexBindingDescriptionCount = 1;
        vi.pVertexBindingDescriptions = &vertex;
        vi.vertexAttributeDescriptionCount = 3;
        vi.pVertexAttributeDescriptions = attributes;
        VkPipelineInputAssemblyStateCreateInfo ia{
            VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
        ia.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        VkPipelineViewportStateCreateInfo vp{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
        vp.viewportCount = vp.scissorCount = 1;
        VkPipelineRasterizationStateCreateInfo rs{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
        rs.polygonMode = VK_POLYGON_MODE_FILL;
        rs.cullMode = VK_CULL_MODE_NONE;
        rs.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
        rs.lineWidth = 1.0f;
        VkPipelineMultisampleStateCreateInfo ms{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
        ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
        VkPipelineDepthStencilStateCreateInfo ds{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
        VkPipelineColorBlendAttachmentState blend{};
        blend.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                               VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
        VkPipelineColorBlendStateCreateInfo cb{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
        cb.attachmentCount = 1;
        cb.pAttachments = &blend;
        VkDynamicState dynamic[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
        VkPipelineDynamicStateCreateInfo dy{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
        dy.dynamicStateCount = 2;
        dy.pDynamicStates = dynamic;
        VkGraphicsPipelineCreateInfo gci{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
        gci.stageCount = 2;
        gci.pStages = stages;
        gci.pVertexInputState = &vi;
        gci.pInputAssemblyState = &ia;
        gci.pViewportState = &vp;
        gci.pRasterizationState = &rs;
        gci.pMultisampleState = &ms;
        gci.pDepthStencilState = &ds;
        gci.pColorBlendState = &cb;
        gci.pDynamicState = &dy;
        gci.layout = layout_;
        gci.renderPass = render_pass_;
        vkCreateGraphicsPipelines(device_, VK_NULL_HANDLE, 1, &gci, nullptr, &pipeline_);
        vkDestroyShaderModule(device_, vert, nullptr);
        vkDestroyShaderModule(device_, frag, nullptr);
    }
    // The quad of the bench's screens, and four linear 960×540 textures of a desktop's pixels.
    void make_quads() {
        const Vertex vertices[4] = {{{-0.8f, -0.45f, 0}, {0, 0, 1}, {0, 1}},
                                    {{0.8f, -0.45f, 0}, {0, 0, 1}, {1, 1}},
                                    {{0.8f, 0.45f, 0}, {0, 0, 1}, {1, 0}},
                                    {{-0.8f, 0.45f, 0}, {0, 0, 1}, {0, 0}}};
        const std::uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
        VkBufferCreateInfo bci{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
        bci.size = sizeof vertices + sizeof indices;
        bci.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
        vkCreateBuffer(device_, &bci, nullptr, &quad_);
        VkMemoryRequirements req;
        vkGetBufferMemoryRequirements(device_, quad_, &req);
        VkMemoryAllocateInfo mai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        mai.allocationSize = req.size;
        mai.memoryTypeIndex = memory_type(
            req.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        vkAllocateMemory(device_, &mai, nullptr, &quad_memory_);
        vkBindBufferMemory(device_, quad_, quad_memory_, 0);
        void* mapped = nullptr;
        vkMapMemory(device_, quad_memory_, 0, VK_WHOLE_SIZE, 0, &mapped);
        std::memcpy(mapped, vertices, sizeof vertices);
        std::memcpy(static_cast<std::uint8_t*>(mapped) + sizeof vertices, indices, sizeof indices);
        vkUnmapMemory(device_, quad_memory_);

        VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 4};
        VkDescriptorPoolCreateInfo dpci{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
        dpci.maxSets = 4;
        dpci.poolSizeCount = 1;
        dpci.pPoolSizes = &size;
        vkCreateDescriptorPool(device_, &dpci, nullptr, &descriptors_);
        for (std::size_t i = 0; i < textures_.size(); ++i) {
            Texture& t = textures_[i];
            t = make_image(VK_FORMAT_R8G8B8A8_UNORM, kWidth / 2, kHeight / 2, VK_IMAGE_TILING_LINEAR,
                           VK_IMAGE_USAGE_SAMPLED_BIT,
                           VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                           VK_IMAGE_ASPECT_COLOR_BIT);
            VkImageSubresource sub{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0};
            VkSubresourceLayout layout;
            vkGetImageSubresourceLayout(device_, t.image, &sub, &layout);
            vkMapMemory(device_, t.memory, 0, VK_WHOLE_SIZE, 0, &mapped);
            auto* texels = static_cast<std::uint8_t*>(mapped) + layout.offset;
            for (std::size_t y = 0; y < kHeight / 2; ++y)
                for (std::size_t x = 0; x < std::size_t{kWidth} / 2 * 4; ++x)
                    texels[y * layout.rowPitch + x] =
                        static_cast<std::uint8_t>((y * kWidth * 2 + x) * (3 + i));
            vkUnmapMemory(device_, t.memory);
            VkDescriptorSetAllocateInfo dsai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
            dsai.descriptorPool = descriptors_;
            dsai.descriptorSetCount = 1;
            dsai.pSetLayouts = &set_layout_;
            vkAllocateDescriptorSets(device_, &dsai, &t.set);
            VkDescriptorImageInfo dii{sampler_, t.view, VK_IMAGE_LAYOUT_GENERAL};
            VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
            write.dstSet = t.set;
            write.descriptorCount = 1;
            write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
            write.pImageInfo = &dii;
            vkUpdateDescriptorSets(device_, 1, &write, 0, nullptr);
        }
    }
    void make_textures_readable(VkCommandBuffer cmd) {
        for (Texture& t : textures_) {
            VkImageMemoryBarrier b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
            b.srcAccessMask = VK_ACCESS_HOST_WRITE_BIT;
            b.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
            b.oldLayout = VK_IMAGE_LAYOUT_PREINITIALIZED;
            b.newLayout = VK_IMAGE_LAYOUT_GENERAL;
            b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            b.image = t.image;
            b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_HOST_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0,
                                 nullptr, 0, nullptr, 1, &b);
        }
        textures_ready_ = true;
    }

    SdlWindowShell& shell_;
    std::vector<ShellEvent> events_;
    bool ok_ = false;
    VkInstance instance_ = VK_NULL_HANDLE;
    VkPhysicalDevice physical_ = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties memory_{};
    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue queue_ = VK_NULL_HANDLE;
    VkCommandPool pool_ = VK_NULL_HANDLE;
    std::array<InFlight, 2> frames_{};
    std::uint64_t frame_ = 0;
    VkRenderPass render_pass_ = VK_NULL_HANDLE;
    VkSampler sampler_ = VK_NULL_HANDLE;
    VkDescriptorSetLayout set_layout_ = VK_NULL_HANDLE;
    VkDescriptorPool descriptors_ = VK_NULL_HANDLE;
    VkPipelineLayout layout_ = VK_NULL_HANDLE;
    VkPipeline pipeline_ = VK_NULL_HANDLE;
    VkBuffer quad_ = VK_NULL_HANDLE;
    VkDeviceMemory quad_memory_ = VK_NULL_HANDLE;
    std::array<Texture, 4> textures_{};
    bool textures_ready_ = false;
    ShellWindowId window_ = 0;
    VkSurfaceKHR surface_ = VK_NULL_HANDLE;
    VkSwapchainKHR swapchain_ = VK_NULL_HANDLE;
    Texture depth_{};
    std::vector<Target> targets_;
};

// Wall and process CPU time per frame of a run.
struct PerFrame {
    double wall_ms = 0.0, cpu_ms = 0.0;
};

class RunClock {
  public:
    RunClock() : wall_(std::chrono::steady_clock::now()), cpu_(render_bench::process_cpu_ms()) {}
    PerFrame per_frame(std::uint64_t frames) const {
        const double n = static_cast<double>(std::max<std::uint64_t>(frames, 1));
        return {
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_).count() / n,
            (render_bench::process_cpu_ms() - cpu_) / n};
    }

  private:
    std::chrono::steady_clock::time_point wall_;
    double cpu_;
};

struct Bench {
    testsupport::TempEnv env;
    std::unique_ptr<render_bench::Display> display;
    std::optional<DesktopBackends> backends;
    std::unique_ptr<App> app;
    std::unique_ptr<Floor> floor;
    // The latest runs of the floor and of the bare frame, which every case is set against.
    PerFrame floor_frame, bare_frame;

    Bench() {
        display = render_bench::open_display();
        if (!display) return;
        DesktopOptions options;
        options.renderer.vsync = false;
        // Timers within each frame, for looking into one case at a time.
        if (const char* trace = std::getenv("SKYDECK_FRAME_TRACE")) options.renderer.frame_trace = trace;
        auto created = DesktopBackends::create(std::move(options));
        if (!created) return;
        backends = std::move(*created);
        Window window;
        window.title = "bench";
        window.decorations = false;
        window.position = WindowPosition::at_physical({0, 0});
        window.resolution.set_physical(kWidth, kHeight);
        app = std::make_unique<App>();
        DefaultPlugins plugins;
        plugins.log.level = base::log::Level::Error;
        plugins.window = backends->window_plugin(window);
        plugins.render = backends->render_plugin();
        app->add_plugins(plugins, *backends);
        app->world().spawn(Camera{}, Camera3d{}, PerspectiveProjection{},
                           Transform::from_xyz(0, 0, 4).looking_at({0, 0, 0}));
        backends->renderer->wait_for_pipelines();
        for (int i = 0; i < 5; ++i) app->update();
        floor = std::make_unique<Floor>(*backends->shell);
        if (!floor->ok()) return;
        // First figures to set the cases against before the floor's and the bare frame's own runs.
        floor_frame = floor_frames(200);
        if (!floor) return;
        bare_frame = bare_frames(200);
    }

    // Warm frames first, as in every case: the window's first presents and the caches.
    PerFrame floor_frames(std::uint64_t n) {
        if (!floor->open_window()) {
            floor.reset();  // every case says so
            return {};
        }
        for (int i = 0; i < 20; ++i) floor->frame();
        RunClock clock;
        for (std::uint64_t i = 0; i < n; ++i) floor->frame();
        PerFrame f = clock.per_frame(n);
        close_floor();
        return f;
    }
    // The floor's window closed, the app's UI is fed from the engine's window again.
    void close_floor() {
        floor->close_window();
        auto* link = app->world().get_resource<WindowShellLink>();
        for (Entity e : Query<Entity, With<Window>, With<PrimaryWindow>>(app->world()))
            if (const auto* open = link ? link->by_entity(e) : nullptr)
                (void)backends->shell->draw_into(open->id);
    }
    void bare_frame_drawn() {
        backends->renderer->redraw();
        app->update();
    }
    PerFrame bare_frames(std::uint64_t n) {
        for (int i = 0; i < 20; ++i) bare_frame_drawn();
        RunClock clock;
        for (std::uint64_t i = 0; i < n; ++i) bare_frame_drawn();
        return clock.per_frame(n);
    }
};

void report(benchmark::State& state, const Bench& b, PerFrame f) {
    state.counters["fps"] = 1000.0 / f.wall_ms;
    state.counters["cpu_ms"] = f.cpu_ms;
    state.counters["wall_vs_floor"] = f.wall_ms / b.floor_frame.wall_ms;
    state.counters["cpu_vs_floor"] = f.cpu_ms / b.floor_frame.cpu_ms;
    state.counters["wall_vs_bare"] = f.wall_ms / b.bare_frame.wall_ms;
    state.counters["cpu_vs_bare"] = f.cpu_ms / b.bare_frame.cpu_ms;
}

Bench& bench() {
    static Bench b;
    return b;
}

bool ready(benchmark::State& state, const Bench& b) {
    if (!b.app || !b.floor || !b.floor->ok()) state.SkipWithError("no display or no Vulkan");
    return b.app && b.floor && b.floor->ok();
}

void BM_Floor(benchmark::State& state) {
    Bench& b = bench();
    if (!ready(state, b)) return;
    if (!b.floor->open_window()) {
        state.SkipWithError("the floor's window cannot be drawn into");
        b.close_floor();
        return;
    }
    for (int i = 0; i < 20; ++i) b.floor->frame();
    RunClock clock;
    for (auto _ : state) b.floor->frame();
    b.floor_frame = clock.per_frame(static_cast<std::uint64_t>(state.iterations()));
    b.close_floor();
    report(state, b, b.floor_frame);
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->MinTime(3.0)->MeasureProcessCPUTime()->UseRealTime();

void BM_BareClearAndPresent(benchmark::State& state) {
    Bench& b = bench();
    if (!ready(state, b)) return;
    for (int i = 0; i < 20; ++i) b.bare_frame_drawn();
    RunClock clock;
    for (auto _ : state) b.bare_frame_drawn();
    b.bare_frame = clock.per_frame(static_cast<std::uint64_t>(state.iterations()));
    report(state, b, b.bare_frame);
}
BENCHMARK(BM_BareClearAndPresent)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// A desktop's pixels as a capture holds them: B, G, R, X rows of its own.
struct Desktop {
    std::shared_ptr<std::vector<std::uint8_t>> rows;
    explicit Desktop(int seed)
        : rows(std::make_shared<std::vector<std::uint8_t>>(std::size_t{kWidth} * kHeight * 4)) {
        for (std::size_t i = 0; i < rows->size(); ++i)
            (*rows)[i] = static_cast<std::uint8_t>(i * static_cast<std::size_t>(seed));
    }
    LentPixels lent() const {
        return {std::shared_ptr<const std::uint8_t>(rows, rows->data()), std::size_t{kWidth} * 4};
    }
};

// Nothing: a still desktop, drawn every frame all the same; StillHead: a still desktop and a
// still camera, whose frames are not drawn.
enum class Change { EveryRow, Nothing, StillHead, TenthOfRows };
enum class Layout { BenchGeometry, GridFillingTheView };

void screens(benchmark::State& state, Change change, Layout layout) {
    Bench& b = bench();
    if (!ready(state, b)) return;
    World& world = b.app->world();
    auto& images = world.init_resource<Assets<Image>>();
    auto& meshes = world.init_resource<Assets<Mesh>>();
    // The bench's four screens a quarter of the view each; the grid's four quadrants of it.
    const float visible_height = 2.0f * 4.0f * std::tan(0.785398163f / 2.0f);
    const float visible_width = visible_height * static_cast<float>(kWidth) / static_cast<float>(kHeight);
    const glm::vec2 size = layout == Layout::BenchGeometry
                               ? glm::vec2(1.6f, 0.9f)
                               : glm::vec2(visible_width / 2.0f, visible_height / 2.0f);
    const glm::vec2 offset = layout == Layout::BenchGeometry ? glm::vec2(0.85f, 0.5f) : size / 2.0f;
    Handle<Mesh> quad = meshes.add(Mesh::rectangle(size.x, size.y));
    const Desktop desktops[2] = {Desktop(3), Desktop(5)};
    std::vector<Handle<Image>> textures;
    std::vector<Entity> entities;
    for (int i = 0; i < 4; ++i) {
        Image image;
        image.fit_to_view = true;
        image.lend(kWidth, kHeight, desktops[0].lent());
        textures.push_back(images.add(std::move(image)));
        const float x = i % 2 == 0 ? -offset.x : offset.x, y = i < 2 ? offset.y : -offset.y;
        entities.push_back(
            world.spawn(Mesh3d{quad}, UnlitTexturedMaterial{textures.back()}, Transform::from_xyz(x, y, 0)));
    }
    for (int i = 0; i < 3; ++i) b.app->update();  // textures made at the size they are seen

    std::uint64_t n = 0;
    std::size_t rows = 0;
    constexpr std::uint32_t kTenth = kHeight / 10;
    const std::uint64_t presented = b.backends->renderer->frames_presented();
    RunClock clock;
    for (auto _ : state) {
        ++n;
        auto* store = world.get_resource<Assets<Image>>();
        for (Handle<Image> h : textures) switch (change) {
                case Change::EveryRow: store->at(h).lend(kWidth, kHeight, desktops[n % 2].lent()); break;
                case Change::TenthOfRows: {
                    const std::uint32_t first = static_cast<std::uint32_t>((n * 7 % 10) * kTenth);
                    store->at(h).lend(kWidth, kHeight, desktops[0].lent(), RowRange{first, first + kTenth});
                    break;
                }
                case Change::Nothing: b.backends->renderer->redraw(); break;
                case Change::StillHead: break;
            }
        b.app->update();
        rows += b.backends->renderer->texture_rows_written();
    }
    report(state, b, clock.per_frame(n));
    state.counters["presented_per_frame"] =
        static_cast<double>(b.backends->renderer->frames_presented() - presented) /
        static_cast<double>(std::max<std::uint64_t>(n, 1));
    state.counters["rows_per_frame"] =
        benchmark::Counter(static_cast<double>(rows) / static_cast<double>(std::max<std::uint64_t>(n, 1)));
    if (auto s = b.backends->renderer->texture_size(textures.front())) state.counters["texture_width"] = s->x;
    for (Entity e : entities) world.despawn(e);
    for (Handle<Image> h : textures) images.remove(h);
    meshes.remove(quad);
    b.app->update();
}

void BM_FourScreensEveryRowNew(benchmark::State& state) {
    screens(state, Change::EveryRow, Layout::BenchGeometry);
}
BENCHMARK(BM_FourScreensEveryRowNew)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_FourScreensStillDesktop(benchmark::State& state) {
    screens(state, Change::Nothing, Layout::BenchGeometry);
}
BENCHMARK(BM_FourScreensStillDesktop)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_FourScreensStillDesktopStillHead(benchmark::State& state) {
    screens(state, Change::StillHead, Layout::BenchGeometry);
}
BENCHMARK(BM_FourScreensStillDesktopStillHead)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_FourScreensTenthOfRowsNew(benchmark::State& state) {
    screens(state, Change::TenthOfRows, Layout::BenchGeometry);
}
BENCHMARK(BM_FourScreensTenthOfRowsNew)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_GridFillingTheViewEveryRowNew(benchmark::State& state) {
    screens(state, Change::EveryRow, Layout::GridFillingTheView);
}
BENCHMARK(BM_GridFillingTheViewEveryRowNew)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
