// The device, its set-up and tear-down, and the window's surface and swapchain.
#include "vulkan_impl.hpp"

#include "engine/window.hpp"

#include "base/log.hpp"

#include <imgui_impl_vulkan.h>

#include <algorithm>

namespace engine {

using namespace detail;

std::string detail::vk_error(const char* what, VkResult r) {
    return fmt::format("{} failed ({})", what, static_cast<int>(r));
}

VulkanRenderer::Impl::~Impl() {
    shutdown();
    if (trace) std::fclose(trace);
}

std::uint32_t VulkanRenderer::Impl::memory_type(std::uint32_t bits, VkMemoryPropertyFlags want) const {
    for (std::uint32_t i = 0; i < memory_props.memoryTypeCount; ++i)
        if ((bits & (1u << i)) && (memory_props.memoryTypes[i].propertyFlags & want) == want) return i;
    for (std::uint32_t i = 0; i < memory_props.memoryTypeCount; ++i)
        if (bits & (1u << i)) return i;
    return 0;
}

base::Result<void, std::string> VulkanRenderer::Impl::init() {
    auto surface_extension = vk::surface_extension(windows->window_system());
    if (!surface_extension) return base::make_unexpected(surface_extension.error());
    const char* extensions[] = {VK_KHR_SURFACE_EXTENSION_NAME, *surface_extension};
    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = "skydeck";
    app.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo ici{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    ici.pApplicationInfo = &app;
    ici.enabledExtensionCount = 2;
    ici.ppEnabledExtensionNames = extensions;
    if (VkResult r = vkCreateInstance(&ici, nullptr, &instance); r != VK_SUCCESS)
        return base::make_unexpected(vk_error("creating the Vulkan instance", r));

    std::uint32_t n = 0;
    vkEnumeratePhysicalDevices(instance, &n, nullptr);
    std::vector<VkPhysicalDevice> devices(n);
    vkEnumeratePhysicalDevices(instance, &n, devices.data());
    if (devices.empty()) return base::make_unexpected(std::string("no Vulkan device"));
    auto rank = [&](VkPhysicalDevice d) {
        VkPhysicalDeviceProperties p;
        vkGetPhysicalDeviceProperties(d, &p);
        switch (options.settings.power_preference) {
            case PowerPreference::HighPerformance:
                return p.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU     ? 0
                       : p.deviceType == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU ? 1
                                                                                : 2;
            case PowerPreference::LowPower:
                return p.deviceType == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU ? 0
                       : p.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU ? 1
                                                                              : 2;
            case PowerPreference::None: return 0;
        }
        return 0;
    };
    std::stable_sort(devices.begin(), devices.end(), [&](auto a, auto b) { return rank(a) < rank(b); });
    for (VkPhysicalDevice d : devices) {
        std::uint32_t qn = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(d, &qn, nullptr);
        std::vector<VkQueueFamilyProperties> qs(qn);
        vkGetPhysicalDeviceQueueFamilyProperties(d, &qn, qs.data());
        for (std::uint32_t i = 0; i < qn; ++i)
            if (qs[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) {
                physical = d;
                queue_family = i;
                break;
            }
        if (physical) break;
    }
    if (!physical) return base::make_unexpected(std::string("no Vulkan device that draws"));
    VkPhysicalDeviceProperties props;
    vkGetPhysicalDeviceProperties(physical, &props);
    device_name = props.deviceName;
    vkGetPhysicalDeviceMemoryProperties(physical, &memory_props);
    // On a CPU device "device memory" is host memory: sampling linear images the CPU writes
    // into saves the staging copy and the tiling pass of every screen frame.
    VkFormatProperties format_props;
    vkGetPhysicalDeviceFormatProperties(physical, VK_FORMAT_R8G8B8A8_UNORM, &format_props);
    constexpr VkFormatFeatureFlags want =
        VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
    linear_textures = !options.staging_uploads && props.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU &&
                      (format_props.linearTilingFeatures & want) == want;

    float priority = 1.0f;
    VkDeviceQueueCreateInfo qci{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    qci.queueFamilyIndex = queue_family;
    qci.queueCount = 1;
    qci.pQueuePriorities = &priority;
    const char* device_ext[] = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
    VkDeviceCreateInfo dci{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    dci.queueCreateInfoCount = 1;
    dci.pQueueCreateInfos = &qci;
    dci.enabledExtensionCount = 1;
    dci.ppEnabledExtensionNames = device_ext;
    if (VkResult r = vkCreateDevice(physical, &dci, nullptr, &device); r != VK_SUCCESS)
        return base::make_unexpected(vk_error("opening the Vulkan device", r));
    vkGetDeviceQueue(device, queue_family, 0, &queue);

    VkCommandPoolCreateInfo pci{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    pci.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pci.queueFamilyIndex = queue_family;
    vkCreateCommandPool(device, &pci, nullptr, &command_pool);

    VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1024}};
    VkDescriptorPoolCreateInfo dpci{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    dpci.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    dpci.maxSets = 1024;
    dpci.poolSizeCount = 1;
    dpci.pPoolSizes = sizes;
    vkCreateDescriptorPool(device, &dpci, nullptr, &descriptor_pool);

    VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1,
                                         VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
    VkDescriptorSetLayoutCreateInfo dslci{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    dslci.bindingCount = 1;
    dslci.pBindings = &binding;
    vkCreateDescriptorSetLayout(device, &dslci, nullptr, &set_layout);
    VkPushConstantRange range{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                              sizeof(PushConstants)};
    VkPipelineLayoutCreateInfo plci{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    plci.setLayoutCount = 1;
    plci.pSetLayouts = &set_layout;
    plci.pushConstantRangeCount = 1;
    plci.pPushConstantRanges = &range;
    vkCreatePipelineLayout(device, &plci, nullptr, &pipeline_layout);

    VkSamplerCreateInfo sci{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    sci.magFilter = sci.minFilter = VK_FILTER_LINEAR;
    sci.addressModeU = sci.addressModeV = sci.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sci.maxLod = 0.0f;
    vkCreateSampler(device, &sci, nullptr, &sampler);

    create_render_pass();
    lit.init({physical, device, memory_props, render_pass});
    VkPipelineCacheCreateInfo cci{VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO};
    vkCreatePipelineCache(device, &cci, nullptr, &vk_cache);

    for (Frame& f : frames) {
        VkCommandBufferAllocateInfo cai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        cai.commandPool = command_pool;
        cai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        cai.commandBufferCount = 1;
        vkAllocateCommandBuffers(device, &cai, &f.cmd);
        VkFenceCreateInfo fci{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
        fci.flags = VK_FENCE_CREATE_SIGNALED_BIT;
        vkCreateFence(device, &fci, nullptr, &f.fence);
        VkSemaphoreCreateInfo semci{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        vkCreateSemaphore(device, &semci, nullptr, &f.image_available);
    }

    compiler = std::thread([this] { compile_pipelines(); });
    return {};
}

void VulkanRenderer::Impl::create_render_pass() {
    VkAttachmentDescription attachments[2] = {};
    attachments[0].format = kColorFormat;
    attachments[0].samples = VK_SAMPLE_COUNT_1_BIT;
    attachments[0].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachments[0].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachments[0].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachments[0].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachments[0].initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    attachments[0].finalLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    attachments[1] = attachments[0];
    attachments[1].format = kDepthFormat;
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
    dep.dstSubpass = 0;
    dep.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT |
                       VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
    dep.dstStageMask = dep.srcStageMask;
    dep.srcAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    dep.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT |
                        VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT;
    VkRenderPassCreateInfo rpci{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
    rpci.attachmentCount = 2;
    rpci.pAttachments = attachments;
    rpci.subpassCount = 1;
    rpci.pSubpasses = &subpass;
    rpci.dependencyCount = 1;
    rpci.pDependencies = &dep;
    vkCreateRenderPass(device, &rpci, nullptr, &render_pass);
    // The same pass with depth left as it is (compatible: pipelines and framebuffers serve both).
    attachments[1].loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    vkCreateRenderPass(device, &rpci, nullptr, &render_pass_without_depth);
}

void VulkanRenderer::Impl::destroy_swapchain_parts() {
    for (VkFramebuffer fb : framebuffers) vkDestroyFramebuffer(device, fb, nullptr);
    for (VkImageView v : views) vkDestroyImageView(device, v, nullptr);
    for (VkSemaphore s : render_finished) vkDestroySemaphore(device, s, nullptr);
    framebuffers.clear();
    views.clear();
    render_finished.clear();
    if (depth_view) vkDestroyImageView(device, depth_view, nullptr);
    if (depth_image) vkDestroyImage(device, depth_image, nullptr);
    if (depth_memory) vkFreeMemory(device, depth_memory, nullptr);
    depth_view = VK_NULL_HANDLE;
    depth_image = VK_NULL_HANDLE;
    depth_memory = VK_NULL_HANDLE;
}

// False while the window has no area (minimised).
bool VulkanRenderer::Impl::build_swapchain() {
    vkDeviceWaitIdle(device);
    destroy_swapchain_parts();
    VkSurfaceCapabilitiesKHR caps;
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical, surface, &caps);
    glm::uvec2 drawable = windows->drawable_size(window_id);
    VkExtent2D want =
        caps.currentExtent.width != 0xFFFFFFFFu ? caps.currentExtent : VkExtent2D{drawable.x, drawable.y};
    want.width = std::clamp(want.width, caps.minImageExtent.width, caps.maxImageExtent.width);
    want.height = std::clamp(want.height, caps.minImageExtent.height, caps.maxImageExtent.height);
    if (want.width == 0 || want.height == 0) {
        extent = {0, 0};
        return false;
    }
    std::uint32_t count = caps.minImageCount + 1;
    if (caps.maxImageCount > 0) count = std::min(count, caps.maxImageCount);
    std::uint32_t pm_count = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(physical, surface, &pm_count, nullptr);
    std::vector<VkPresentModeKHR> modes(pm_count);
    vkGetPhysicalDeviceSurfacePresentModesKHR(physical, surface, &pm_count, modes.data());
    VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;
    auto has = [&](VkPresentModeKHR m) { return std::find(modes.begin(), modes.end(), m) != modes.end(); };
    if (!options.vsync) {
        if (has(VK_PRESENT_MODE_IMMEDIATE_KHR))
            mode = VK_PRESENT_MODE_IMMEDIATE_KHR;
        else if (has(VK_PRESENT_MODE_MAILBOX_KHR))
            mode = VK_PRESENT_MODE_MAILBOX_KHR;
    }
    can_copy_from_swapchain = (caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0;
    VkSwapchainCreateInfoKHR sci{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    sci.surface = surface;
    sci.minImageCount = count;
    sci.imageFormat = kColorFormat;
    sci.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    sci.imageExtent = want;
    sci.imageArrayLayers = 1;
    sci.imageUsage =
        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
        (can_copy_from_swapchain ? static_cast<VkImageUsageFlags>(VK_IMAGE_USAGE_TRANSFER_SRC_BIT) : 0u);
    sci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    sci.preTransform = caps.currentTransform;
    sci.compositeAlpha = (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR)
                             ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
                             : static_cast<VkCompositeAlphaFlagBitsKHR>(caps.supportedCompositeAlpha &
                                                                        (~caps.supportedCompositeAlpha + 1));
    sci.presentMode = mode;
    sci.clipped = VK_TRUE;
    sci.oldSwapchain = swapchain;
    VkSwapchainKHR created = VK_NULL_HANDLE;
    if (VkResult r = vkCreateSwapchainKHR(device, &sci, nullptr, &created); r != VK_SUCCESS) {
        base::log::error(kTarget, "{}", vk_error("creating the swapchain", r));
        extent = {0, 0};
        return false;
    }
    if (swapchain) vkDestroySwapchainKHR(device, swapchain, nullptr);
    swapchain = created;
    extent = want;
    ++builds;
    redraw = true;  // its images hold nothing yet
    std::uint32_t n = 0;
    vkGetSwapchainImagesKHR(device, swapchain, &n, nullptr);
    images.resize(n);
    vkGetSwapchainImagesKHR(device, swapchain, &n, images.data());

    VkImageCreateInfo dci{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    dci.imageType = VK_IMAGE_TYPE_2D;
    dci.format = kDepthFormat;
    dci.extent = {extent.width, extent.height, 1};
    dci.mipLevels = dci.arrayLayers = 1;
    dci.samples = VK_SAMPLE_COUNT_1_BIT;
    dci.tiling = VK_IMAGE_TILING_OPTIMAL;
    dci.usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    vkCreateImage(device, &dci, nullptr, &depth_image);
    VkMemoryRequirements req;
    vkGetImageMemoryRequirements(device, depth_image, &req);
    VkMemoryAllocateInfo mai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    mai.allocationSize = req.size;
    mai.memoryTypeIndex = memory_type(req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    vkAllocateMemory(device, &mai, nullptr, &depth_memory);
    vkBindImageMemory(device, depth_image, depth_memory, 0);
    VkImageViewCreateInfo dvci{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    dvci.image = depth_image;
    dvci.viewType = VK_IMAGE_VIEW_TYPE_2D;
    dvci.format = kDepthFormat;
    dvci.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
    vkCreateImageView(device, &dvci, nullptr, &depth_view);

    for (VkImage image : images) {
        VkImageViewCreateInfo vci{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        vci.image = image;
        vci.viewType = VK_IMAGE_VIEW_TYPE_2D;
        vci.format = kColorFormat;
        vci.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkImageView view = VK_NULL_HANDLE;
        vkCreateImageView(device, &vci, nullptr, &view);
        views.push_back(view);
        VkImageView attachments[] = {view, depth_view};
        VkFramebufferCreateInfo fci{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
        fci.renderPass = render_pass;
        fci.attachmentCount = 2;
        fci.pAttachments = attachments;
        fci.width = extent.width;
        fci.height = extent.height;
        fci.layers = 1;
        VkFramebuffer fb = VK_NULL_HANDLE;
        vkCreateFramebuffer(device, &fci, nullptr, &fb);
        framebuffers.push_back(fb);
        VkSemaphoreCreateInfo semci{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        VkSemaphore s = VK_NULL_HANDLE;
        vkCreateSemaphore(device, &semci, nullptr, &s);
        render_finished.push_back(s);
    }
    if (caps.minImageCount != min_image_count && imgui_vulkan) {
        min_image_count = std::max(caps.minImageCount, 2u);
        ui->make_current();
        ImGui_ImplVulkan_SetMinImageCount(min_image_count);
    }
    return true;
}

void VulkanRenderer::Impl::drop_window() {
    if (!window_id) return;
    vkDeviceWaitIdle(device);
    destroy_swapchain_parts();
    if (swapchain) vkDestroySwapchainKHR(device, swapchain, nullptr);
    if (surface) vkDestroySurfaceKHR(instance, surface, nullptr);
    swapchain = VK_NULL_HANDLE;
    surface = VK_NULL_HANDLE;
    window_id = 0;
    extent = {0, 0};
}

// The primary window, set up for drawing; false while there is none.
bool VulkanRenderer::Impl::attach(World& world) {
    ShellWindowId id = 0;
    if (auto* link = world.get_resource<WindowShellLink>())
        for (Entity e : Query<Entity, With<Window>, With<PrimaryWindow>>(world))
            if (auto* open = link->by_entity(e)) id = open->id;
    if (id != window_id) drop_window();
    if (!id) return false;
    if (!window_id) {
        auto made = windows->draw_into(id).and_then(
            [this](const NativeWindowHandle& handle) { return vk::create_surface(instance, handle); });
        if (!made) {
            base::log::error(kTarget, "cannot draw into the window: {}", made.error());
            return false;
        }
        surface = *made;
        window_id = id;
        VkBool32 supported = VK_FALSE;
        vkGetPhysicalDeviceSurfaceSupportKHR(physical, queue_family, surface, &supported);
        if (!supported) base::log::error(kTarget, "the device's queue cannot present to this window");
        build_swapchain();
    }
    return true;
}

void VulkanRenderer::Impl::shutdown() {
    if (compiler.joinable()) compiler.join();
    if (!device) {
        if (instance) vkDestroyInstance(instance, nullptr);
        return;
    }
    vkDeviceWaitIdle(device);
    if (ui) {
        ui->make_current();
        if (ui->frame_open()) ImGui::EndFrame();
        if (imgui_vulkan) ImGui_ImplVulkan_Shutdown();
        imgui_vulkan = false;
        ui.reset();
    }
    drop_window();
    graveyard.release_all();
    for (auto& [id, ring] : textures) bury(ring);
    for (auto& [id, stream] : streams)
        for (StreamSlot& slot : stream.slot)
            if (slot.texture.image) bury(slot.texture);
    bury(white);
    graveyard.release_all();
    for (auto& [id, m] : meshes) destroy(m.buffer);
    lit.shutdown();
    destroy(readback);
    for (Frame& f : frames) {
        destroy(f.staging);
        vkDestroyFence(device, f.fence, nullptr);
        vkDestroySemaphore(device, f.image_available, nullptr);
    }
    for (auto& p : pipelines)
        if (VkPipeline pipeline = p.load()) vkDestroyPipeline(device, pipeline, nullptr);
    vkDestroyPipelineCache(device, vk_cache, nullptr);
    vkDestroyRenderPass(device, render_pass, nullptr);
    vkDestroyRenderPass(device, render_pass_without_depth, nullptr);
    vkDestroySampler(device, sampler, nullptr);
    vkDestroyPipelineLayout(device, pipeline_layout, nullptr);
    vkDestroyDescriptorSetLayout(device, set_layout, nullptr);
    vkDestroyDescriptorPool(device, descriptor_pool, nullptr);
    vkDestroyCommandPool(device, command_pool, nullptr);
    vkDestroyDevice(device, nullptr);
    vkDestroyInstance(instance, nullptr);
    device = VK_NULL_HANDLE;
}

}  // namespace engine
