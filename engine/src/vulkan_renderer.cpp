#include <engine/vulkan_renderer.hpp>

#include "lit_pass.hpp"

#include <engine/camera.hpp>
#include <engine/late_camera.hpp>
#include <engine/transform.hpp>
#include <engine/ui.hpp>
#include <engine/ui_context.hpp>
#include <engine/window.hpp>

#include <base/log.hpp>
#include <base/out.hpp>
#include <base/parallel.hpp>

#include "pixel_rows.hpp"
#include "texture_fit.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_vulkan.h>
#include <vulkan/vulkan.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace engine {

namespace {

constexpr const char* kTarget = "engine::vulkan";
constexpr std::uint32_t kFramesInFlight = 2;
// Screens' textures are kept down to a sixteenth of their image's size.
constexpr unsigned kMaxShift = 4;
constexpr VkFormat kColorFormat = VK_FORMAT_B8G8R8A8_UNORM;
constexpr VkFormat kDepthFormat = VK_FORMAT_D32_SFLOAT;

constexpr std::uint32_t kMeshVert[] =
#include "mesh.vert.inc"
    ;
constexpr std::uint32_t kUnlitFrag[] =
#include "unlit.frag.inc"
    ;
constexpr std::uint32_t kSolidFrag[] =
#include "solid.frag.inc"
    ;

enum PipelineKind : std::uint8_t { OutlinePipeline, UnlitPipeline, kPipelineCount };
static_assert(kFramesInFlight == detail::LitPass::kFramesInFlight);

using Vertex = detail::MeshVertex;

// Fits the 128 bytes every device allows.
struct PushConstants {
    glm::mat4 mvp;
    glm::vec4 n0, n1, n2;
    glm::vec4 color;
};
static_assert(sizeof(PushConstants) == 128);

struct Buffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    void* mapped = nullptr;
};

struct GpuMesh {
    Buffer buffer;
    VkDeviceSize index_offset = 0;
    std::uint32_t index_count = 0;
    glm::vec3 min{0.0f}, max{0.0f};
    std::uint64_t revision = 0;  // of the mesh asset it was built from
};

struct GpuTexture {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkDescriptorSet set = VK_NULL_HANDLE;
    std::uint32_t width = 0, height = 0;
    std::uint64_t generation = 0;
    bool initialised = false;  // in the layout it is sampled in
    // Linear images the CPU writes straight into (CPU devices: their memory is the host's).
    void* mapped = nullptr;
    VkDeviceSize row_pitch = 0;
};

// One image, or with linear images one per frame in flight, so the CPU writes the one no
// frame on the GPU reads.
struct TextureRing {
    std::array<GpuTexture, kFramesInFlight> slot{};
};

// A screen's texture (an image that is fitted to the view or lent): only the rows that changed
// are written, straight from the image's pixels, at the size the screen is seen. With linear
// images a slot is written in place once no frame draws it any more, else the other one.
struct StreamSlot {
    GpuTexture texture;
    unsigned shift = 0;            // halvings of the image's size
    std::uint64_t generation = 0;  // of the image it holds
    std::uint64_t drawn = 0;       // the last frame that drew it, plus one; 0: none
};
struct Stream {
    std::array<StreamSlot, kFramesInFlight> slot{};
    int shown = -1;  // the slot frames draw
    unsigned shift = 0;
};

struct Frame {
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    VkSemaphore image_available = VK_NULL_HANDLE;
    Buffer staging;
    VkDeviceSize staging_used = 0;
};

void check(VkResult r) {
    if (r != VK_SUCCESS) base::log::error(kTarget, "ImGui Vulkan call failed: {}", static_cast<int>(r));
}

std::string vk_error(const char* what, VkResult r) { return fmt::format("{} failed ({})", what, static_cast<int>(r)); }

}  // namespace

glm::u8vec4 Screenshot::at(std::uint32_t x, std::uint32_t y) const {
    std::size_t i = (std::size_t{y} * width + x) * 4;
    if (x >= width || y >= height) return glm::u8vec4{0};
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

bool Screenshot::save_ppm(const std::string& path) const {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%u %u\n255\n", width, height);
    std::vector<std::uint8_t> rgb;
    rgb.reserve(std::size_t{width} * height * 3);
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    bool ok = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
    return std::fclose(f) == 0 && ok;
}

struct VulkanRenderer::Impl {
    std::shared_ptr<SdlWindowShell> shell;
    VulkanOptions options;

    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties memory_props{};
    std::string device_name;
    VkDevice device = VK_NULL_HANDLE;
    std::uint32_t queue_family = 0;
    VkQueue queue = VK_NULL_HANDLE;
    VkCommandPool command_pool = VK_NULL_HANDLE;
    VkDescriptorPool descriptor_pool = VK_NULL_HANDLE;
    VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
    VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    VkRenderPass render_pass = VK_NULL_HANDLE;
    VkPipelineCache vk_cache = VK_NULL_HANDLE;

    // Pipelines, filled by the worker.
    std::array<std::atomic<VkPipeline>, kPipelineCount> pipelines{};
    std::atomic<std::size_t> waiting{kPipelineCount + detail::LitPass::kPipelines};
    detail::LitPass lit;  // environments
    std::thread compiler;

    // Window and swapchain.
    ShellWindowId window_id = 0;
    SDL_Window* window = nullptr;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkExtent2D extent{0, 0};
    std::vector<VkImage> images;
    std::vector<VkImageView> views;
    std::vector<VkFramebuffer> framebuffers;
    std::vector<VkSemaphore> render_finished;  // per swapchain image
    VkImage depth_image = VK_NULL_HANDLE;
    VkDeviceMemory depth_memory = VK_NULL_HANDLE;
    VkImageView depth_view = VK_NULL_HANDLE;
    std::uint32_t min_image_count = 2;
    std::uint32_t builds = 0;
    bool can_copy_from_swapchain = false;

    std::array<Frame, kFramesInFlight> frames{};
    std::uint64_t frame_number = 0;
    std::uint64_t presented = 0;

    std::unordered_map<std::uint64_t, GpuMesh> meshes;
    std::unordered_map<std::uint64_t, TextureRing> textures;
    std::unordered_map<std::uint64_t, Stream> streams;
    // Every frame numbered below this one is done on the device.
    std::uint64_t frames_done = 0;
    std::size_t rows_written = 0;  // into screen textures, in the last frame
    TextureRing white;
    bool linear_textures = false;
    Image white_image = Image::filled(1, 1, {255, 255, 255, 255});
    // Destroyed once the frames that may use them are done.
    std::vector<std::pair<std::uint64_t, std::function<void()>>> graveyard;

    // Screenshots.
    bool screenshot_requested = false;
    Buffer readback;
    std::optional<Screenshot> screenshot;

    // ImGui: the app's context, drawn and fed with the window's input here.
    std::optional<UiContext> ui;
    bool imgui_vulkan = false;
    bool imgui_sdl = false;
    // The pointer in window coordinates, from the window's own events; none while it is outside.
    // The SDL back end reads SDL's global mouse state, which on X11 is a cache that pointer motion
    // need not refresh (XTest motion never does): held-button drags then stood still.
    std::optional<ImVec2> pointer;
    bool fonts_uploaded = false;

    ~Impl() {
        shutdown();
        if (trace) std::fclose(trace);
    }

    // ---- set-up

    std::uint32_t memory_type(std::uint32_t bits, VkMemoryPropertyFlags want) const {
        for (std::uint32_t i = 0; i < memory_props.memoryTypeCount; ++i)
            if ((bits & (1u << i)) && (memory_props.memoryTypes[i].propertyFlags & want) == want) return i;
        for (std::uint32_t i = 0; i < memory_props.memoryTypeCount; ++i)
            if (bits & (1u << i)) return i;
        return 0;
    }

    base::Result<void, std::string> init() {
        unsigned count = 0;
        SDL_Vulkan_GetInstanceExtensions(nullptr, &count, nullptr);
        std::vector<const char*> extensions(count);
        if (!SDL_Vulkan_GetInstanceExtensions(nullptr, &count, extensions.data()))
            return base::make_unexpected(std::string("no Vulkan surface support: ") + SDL_GetError());
        VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
        app.pApplicationName = "skydeck";
        app.apiVersion = VK_API_VERSION_1_1;
        VkInstanceCreateInfo ici{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
        ici.pApplicationInfo = &app;
        ici.enabledExtensionCount = count;
        ici.ppEnabledExtensionNames = extensions.data();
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
        constexpr VkFormatFeatureFlags want = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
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

        VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT,
                                             nullptr};
        VkDescriptorSetLayoutCreateInfo dslci{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
        dslci.bindingCount = 1;
        dslci.pBindings = &binding;
        vkCreateDescriptorSetLayout(device, &dslci, nullptr, &set_layout);
        VkPushConstantRange range{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(PushConstants)};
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

    void create_render_pass() {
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
        dep.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                           VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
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
    }

    VkShaderModule shader(const std::uint32_t* code, std::size_t bytes) const {
        VkShaderModuleCreateInfo ci{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
        ci.codeSize = bytes;
        ci.pCode = code;
        VkShaderModule m = VK_NULL_HANDLE;
        vkCreateShaderModule(device, &ci, nullptr, &m);
        return m;
    }

    // The worker: one pipeline after another, each counted off as it is ready.
    void compile_pipelines() {
        VkShaderModule vert = shader(kMeshVert, sizeof(kMeshVert));
        VkShaderModule frags[kPipelineCount] = {shader(kSolidFrag, sizeof(kSolidFrag)), shader(kUnlitFrag, sizeof(kUnlitFrag))};
        for (std::uint8_t kind = 0; kind < kPipelineCount; ++kind) {
            VkPipelineShaderStageCreateInfo stages[2] = {{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO},
                                                         {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO}};
            stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
            stages[0].module = vert;
            stages[0].pName = "main";
            stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
            stages[1].module = frags[kind];
            stages[1].pName = "main";
            VkVertexInputBindingDescription binding{0, sizeof(Vertex), VK_VERTEX_INPUT_RATE_VERTEX};
            VkVertexInputAttributeDescription attrs[3] = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(Vertex, position)},
                                                          {1, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(Vertex, normal)},
                                                          {2, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(Vertex, uv)}};
            VkPipelineVertexInputStateCreateInfo vi{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
            vi.vertexBindingDescriptionCount = 1;
            vi.pVertexBindingDescriptions = &binding;
            vi.vertexAttributeDescriptionCount = 3;
            vi.pVertexAttributeDescriptions = attrs;
            VkPipelineInputAssemblyStateCreateInfo ia{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
            ia.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
            VkPipelineViewportStateCreateInfo vp{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
            vp.viewportCount = 1;
            vp.scissorCount = 1;
            VkPipelineRasterizationStateCreateInfo rs{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
            rs.polygonMode = VK_POLYGON_MODE_FILL;
            rs.cullMode = VK_CULL_MODE_NONE;  // screens are seen from both sides
            rs.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
            rs.lineWidth = 1.0f;
            VkPipelineMultisampleStateCreateInfo ms{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
            ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
            VkPipelineDepthStencilStateCreateInfo ds{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
            ds.depthTestEnable = VK_TRUE;
            // An outline lies under its screen: it never hides what is drawn after it.
            ds.depthWriteEnable = VK_FALSE;
            ds.depthCompareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
            VkPipelineColorBlendAttachmentState blend{};
            blend.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                                   VK_COLOR_COMPONENT_A_BIT;
            VkPipelineColorBlendStateCreateInfo cb{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
            cb.attachmentCount = 1;
            cb.pAttachments = &blend;
            VkDynamicState dyn[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
            VkPipelineDynamicStateCreateInfo dy{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
            dy.dynamicStateCount = 2;
            dy.pDynamicStates = dyn;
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
            gci.layout = pipeline_layout;
            gci.renderPass = render_pass;
            VkPipeline p = VK_NULL_HANDLE;
            // The cache is only used here, on this thread.
            if (VkResult r = vkCreateGraphicsPipelines(device, vk_cache, 1, &gci, nullptr, &p); r != VK_SUCCESS)
                base::log::error(kTarget, "pipeline {} failed to compile ({})", kind, static_cast<int>(r));
            pipelines[kind].store(p);
            waiting.fetch_sub(1);
        }
        vkDestroyShaderModule(device, vert, nullptr);
        for (VkShaderModule m : frags) vkDestroyShaderModule(device, m, nullptr);
        lit.compile(vk_cache, [this] { waiting.fetch_sub(1); });
    }

    // The app's UI context, drawn in this renderer's pass and fed by its window.
    void attach_ui(UiContext context) {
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

    // ---- buffers and images

    Buffer make_buffer(VkDeviceSize size, VkBufferUsageFlags usage) const {
        Buffer b;
        b.size = size;
        VkBufferCreateInfo bci{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
        bci.size = size;
        bci.usage = usage;
        vkCreateBuffer(device, &bci, nullptr, &b.buffer);
        VkMemoryRequirements req;
        vkGetBufferMemoryRequirements(device, b.buffer, &req);
        VkMemoryAllocateInfo mai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        mai.allocationSize = req.size;
        mai.memoryTypeIndex =
            memory_type(req.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        vkAllocateMemory(device, &mai, nullptr, &b.memory);
        vkBindBufferMemory(device, b.buffer, b.memory, 0);
        vkMapMemory(device, b.memory, 0, VK_WHOLE_SIZE, 0, &b.mapped);
        return b;
    }
    void destroy(Buffer& b) const {
        if (b.buffer) vkDestroyBuffer(device, b.buffer, nullptr);
        if (b.memory) vkFreeMemory(device, b.memory, nullptr);
        b = {};
    }

    VkImageLayout sampled_layout() const {
        return linear_textures ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    }
    GpuTexture& current(TextureRing& ring) const {
        return ring.slot[linear_textures ? frame_number % kFramesInFlight : 0];
    }

    // False (and `t` empty) when the device has no room for it: the texture is then not drawn.
    bool make_texture(GpuTexture& t, std::uint32_t w, std::uint32_t h) {
        t.width = w;
        t.height = h;
        t.initialised = false;
        t.generation = 0;
        VkImageCreateInfo ici{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
        ici.imageType = VK_IMAGE_TYPE_2D;
        ici.format = VK_FORMAT_R8G8B8A8_UNORM;
        ici.extent = {w, h, 1};
        ici.mipLevels = 1;
        ici.arrayLayers = 1;
        ici.samples = VK_SAMPLE_COUNT_1_BIT;
        ici.tiling = linear_textures ? VK_IMAGE_TILING_LINEAR : VK_IMAGE_TILING_OPTIMAL;
        ici.usage = VK_IMAGE_USAGE_SAMPLED_BIT | (linear_textures ? 0u : static_cast<VkImageUsageFlags>(VK_IMAGE_USAGE_TRANSFER_DST_BIT));
        ici.initialLayout = linear_textures ? VK_IMAGE_LAYOUT_PREINITIALIZED : VK_IMAGE_LAYOUT_UNDEFINED;
        if (vkCreateImage(device, &ici, nullptr, &t.image) != VK_SUCCESS) {
            base::log::error(kTarget, "cannot make a {}x{} texture", w, h);
            t = GpuTexture{};
            return false;
        }
        VkMemoryRequirements req;
        vkGetImageMemoryRequirements(device, t.image, &req);
        VkMemoryAllocateInfo mai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        mai.allocationSize = req.size;
        mai.memoryTypeIndex = memory_type(req.memoryTypeBits, linear_textures ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                                                     VK_MEMORY_PROPERTY_HOST_COHERENT_BIT
                                                                               : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        if (vkAllocateMemory(device, &mai, nullptr, &t.memory) != VK_SUCCESS) {
            base::log::error(kTarget, "no memory for a {}x{} texture", w, h);
            vkDestroyImage(device, t.image, nullptr);
            t = GpuTexture{};
            return false;
        }
        vkBindImageMemory(device, t.image, t.memory, 0);
        if (linear_textures) {
            VkImageSubresource sub{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0};
            VkSubresourceLayout layout;
            vkGetImageSubresourceLayout(device, t.image, &sub, &layout);
            vkMapMemory(device, t.memory, 0, VK_WHOLE_SIZE, 0, &t.mapped);
            t.mapped = static_cast<std::uint8_t*>(t.mapped) + layout.offset;
            t.row_pitch = layout.rowPitch;
        }
        VkImageViewCreateInfo vci{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        vci.image = t.image;
        vci.viewType = VK_IMAGE_VIEW_TYPE_2D;
        vci.format = VK_FORMAT_R8G8B8A8_UNORM;
        vci.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCreateImageView(device, &vci, nullptr, &t.view);
        VkDescriptorSetAllocateInfo dsai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
        dsai.descriptorPool = descriptor_pool;
        dsai.descriptorSetCount = 1;
        dsai.pSetLayouts = &set_layout;
        if (vkAllocateDescriptorSets(device, &dsai, &t.set) != VK_SUCCESS) {
            base::log::error(kTarget, "out of texture slots; a {}x{} texture is not drawn", w, h);
            t.set = VK_NULL_HANDLE;
            return true;  // kept (and freed) like the others; drawn as white
        }
        VkDescriptorImageInfo dii{sampler, t.view, sampled_layout()};
        VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        write.dstSet = t.set;
        write.descriptorCount = 1;
        write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        write.pImageInfo = &dii;
        vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
        return true;
    }

    void bury(TextureRing& ring) {
        for (GpuTexture& t : ring.slot)
            if (t.image) bury(t);
        ring = TextureRing{};
    }
    void bury(GpuTexture t) {
        graveyard.emplace_back(frame_number + kFramesInFlight, [this, t] {
            if (t.set) vkFreeDescriptorSets(device, descriptor_pool, 1, &t.set);
            vkDestroyImageView(device, t.view, nullptr);
            vkDestroyImage(device, t.image, nullptr);
            vkFreeMemory(device, t.memory, nullptr);
        });
    }

    // Copies the image's pixels into this frame's staging buffer and records the upload.
    void upload(Frame& f, GpuTexture& t, const Image& image) {
        if (image.width == 0 || image.height == 0 || image.rgba.size() < std::size_t{image.width} * image.height * 4)
            return;
        if (t.image && (t.width != image.width || t.height != image.height)) {
            bury(t);
            t = GpuTexture{};
        }
        if (!t.image && !make_texture(t, image.width, image.height)) return;
        if (linear_textures) {
            write_linear(f, t, image);
            return;
        }
        VkDeviceSize bytes = VkDeviceSize{image.width} * image.height * 4;
        VkDeviceSize offset = (f.staging_used + 15) & ~VkDeviceSize{15};
        if (offset + bytes > f.staging.size) return;  // sized before recording; see reserve_staging
        std::memcpy(static_cast<std::uint8_t*>(f.staging.mapped) + offset, image.rgba.data(), bytes);
        f.staging_used = offset + bytes;

        record_staged_copy(f, t, offset, 0, image.height, true);
        t.generation = image.generation;
    }

    // The copy of `rows` rows at `offset` of this frame's staging buffer into the texture from
    // row `first`, between the barriers that order it after earlier reads and before later
    // ones. Rows not copied keep what they held, unless the copy is `whole`.
    void record_staged_copy(Frame& f, GpuTexture& t, VkDeviceSize offset, std::uint32_t first, std::uint32_t rows,
                            bool whole) {
        VkImageMemoryBarrier to_dst{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
        to_dst.srcAccessMask = t.initialised ? VK_ACCESS_SHADER_READ_BIT : 0;
        to_dst.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        to_dst.oldLayout = whole || !t.initialised ? VK_IMAGE_LAYOUT_UNDEFINED : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        to_dst.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        to_dst.srcQueueFamilyIndex = to_dst.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        to_dst.image = t.image;
        to_dst.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdPipelineBarrier(f.cmd, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                             VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1, &to_dst);
        VkBufferImageCopy copy{};
        copy.bufferOffset = offset;
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        copy.imageOffset = {0, static_cast<std::int32_t>(first), 0};
        copy.imageExtent = {t.width, rows, 1};
        vkCmdCopyBufferToImage(f.cmd, f.staging.buffer, t.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
        VkImageMemoryBarrier to_read = to_dst;
        to_read.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        to_read.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
        to_read.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        to_read.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        vkCmdPipelineBarrier(f.cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, nullptr,
                             0, nullptr, 1, &to_read);
        t.initialised = true;
    }

    // A linear image the host writes into, made readable by shaders once, before its first use.
    void make_linear_readable(Frame& f, GpuTexture& t) {
        if (t.initialised) return;
        VkImageMemoryBarrier b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
        b.srcAccessMask = VK_ACCESS_HOST_WRITE_BIT;
        b.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
        b.oldLayout = VK_IMAGE_LAYOUT_PREINITIALIZED;
        b.newLayout = VK_IMAGE_LAYOUT_GENERAL;
        b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.image = t.image;
        b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdPipelineBarrier(f.cmd, VK_PIPELINE_STAGE_HOST_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, nullptr, 0,
                             nullptr, 1, &b);
        t.initialised = true;
    }

    // The frame that last read this image is done (its fence was waited for): write in place.
    void write_linear(Frame& f, GpuTexture& t, const Image& image) {
        copies.push_back({static_cast<std::uint8_t*>(t.mapped), image.rgba.data(), t.row_pitch,
                          std::size_t{image.width} * 4, image.height});
        make_linear_readable(f, t);
        t.generation = image.generation;
    }

    struct Copy {
        std::uint8_t* dst;
        const std::uint8_t* src;
        std::size_t dst_pitch, row;
        std::uint32_t rows;
    };
    std::vector<Copy> copies;

    // Screen frames are large: their copies run in bands on several threads at once.
    void run_copies() {
        std::vector<Copy> bands;
        std::size_t bytes = 0;
        for (const Copy& c : copies) bytes += c.row * c.rows;
        constexpr std::size_t kBand = 4u << 20;
        for (const Copy& c : copies) {
            std::uint32_t per = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(kBand / std::max<std::size_t>(c.row, 1)));
            for (std::uint32_t y = 0; y < c.rows; y += per)
                bands.push_back({c.dst + y * c.dst_pitch, c.src + y * c.row, c.dst_pitch, c.row, std::min(per, c.rows - y)});
        }
        copies.clear();
        auto copy = [](const Copy& c) {
            if (c.dst_pitch == c.row) {
                std::memcpy(c.dst, c.src, c.row * c.rows);
                return;
            }
            for (std::uint32_t y = 0; y < c.rows; ++y) std::memcpy(c.dst + y * c.dst_pitch, c.src + y * c.row, c.row);
        };
        if (bands.size() <= 1 || bytes < (8u << 20)) {
            for (const Copy& c : bands) copy(c);
            return;
        }
        base::parallel_rows(
            bands.size(),
            [&](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i) copy(bands[i]);
            },
            1);
    }

    void reserve_staging(Frame& f, VkDeviceSize bytes) {
        f.staging_used = 0;
        if (f.staging.size >= bytes) return;
        destroy(f.staging);  // this frame's fence was waited for: nothing on the GPU reads it
        f.staging = make_buffer(std::max<VkDeviceSize>(bytes, 1 << 20), VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    }

    void bury(Buffer b) {
        graveyard.emplace_back(frame_number + kFramesInFlight, [this, b]() mutable { destroy(b); });
    }

    // ---- screen textures

    // Frame `frame_number` reuses the frame struct of two frames ago, whose fence was just waited
    // for; the frame before may be done too (a software device's present waits for its drawing).
    void note_done_frames() {
        if (frame_number + 1 >= kFramesInFlight)
            frames_done = std::max(frames_done, frame_number + 1 - kFramesInFlight);
        if (frame_number >= 1 &&
            vkGetFenceStatus(device, frames[(frame_number - 1) % kFramesInFlight].fence) == VK_SUCCESS)
            frames_done = std::max(frames_done, frame_number);
    }
    bool slot_free(const StreamSlot& s) const { return s.drawn <= frames_done; }

    static bool is_stream(const Image& image) { return image.fit_to_view || image.lent.has_value(); }

    struct StreamWrite {
        StreamSlot* slot;
        detail::PixelSource source;
        RowRange rows;  // of the texture
        VkDeviceSize staging_offset = 0;
    };
    std::vector<StreamWrite> stream_writes;

    // The slot that takes the image's newest pixels this frame and the rows it lacks; none when
    // the shown slot holds them already.
    std::optional<StreamWrite> plan_stream(Stream& stream, const Image& image, unsigned shift) {
        const std::uint32_t w = detail::reduced_size(image.width, shift),
                            h = detail::reduced_size(image.height, shift);
        const auto fits = [&](const StreamSlot& slot) {
            return slot.texture.image && slot.texture.width == w && slot.texture.height == h &&
                   slot.shift == shift;
        };
        if (stream.shown >= 0) {
            const StreamSlot& shown = stream.slot[static_cast<std::size_t>(stream.shown)];
            if (fits(shown) && shown.generation == image.generation) return std::nullopt;
        }
        // The shown slot in place when nothing draws it any more (it lacks the fewest rows),
        // else a free one.
        int target = -1;
        if (!linear_textures)
            target = 0;
        else if (stream.shown >= 0 && slot_free(stream.slot[static_cast<std::size_t>(stream.shown)]))
            target = stream.shown;
        else
            for (std::size_t i = 0; i < stream.slot.size() && target < 0; ++i)
                if (static_cast<int>(i) != stream.shown && slot_free(stream.slot[i]))
                    target = static_cast<int>(i);
        if (target < 0) return std::nullopt;
        StreamSlot& slot = stream.slot[static_cast<std::size_t>(target)];
        RowRange rows;
        if (!fits(slot)) {
            if (slot.texture.image) bury(slot.texture);
            slot = StreamSlot{};
            if (!make_texture(slot.texture, w, h)) return std::nullopt;
            slot.shift = shift;
            rows = {0, h};
        } else {
            rows = detail::reduced_rows(image.changed_since(slot.generation).clipped(image.height), shift, h);
        }
        slot.generation = image.generation;
        stream.shown = target;
        return StreamWrite{&slot, detail::source_of(image), rows};
    }

    // Screens' textures, fitted to the view: each screen's need from where its meshes are seen
    // this frame, and the rows its slot lacks. The staging bytes those rows take.
    VkDeviceSize plan_streams(World& world, const glm::mat4& view_proj, const Assets<Image>* image_store,
                              const Assets<Mesh>* mesh_store) {
        rows_written = 0;
        stream_writes.clear();
        if (!image_store) return 0;
        std::unordered_map<std::uint64_t, std::optional<glm::vec2>> needs;
        const glm::vec2 viewport{static_cast<float>(extent.width), static_cast<float>(extent.height)};
        for (auto [m3, material, global] :
             Query<const Mesh3d&, const UnlitTexturedMaterial&, const GlobalTransform&>(world)) {
            const Image* image = image_store->get(material.texture);
            if (!image || !is_stream(*image)) continue;
            std::optional<glm::vec2> need;
            if (image->fit_to_view) {
                const Mesh* mesh = mesh_store ? mesh_store->get(m3.mesh) : nullptr;
                if (mesh) need = detail::projected_texture_size(*mesh, view_proj * global.matrix, viewport);
            }
            // Several meshes of one image: the largest need; one that cannot tell wants it all.
            auto [it, fresh] = needs.try_emplace(material.texture.id, need);
            if (!fresh && it->second) it->second = need ? glm::max(*it->second, *need) : need;
        }
        for (auto& [id, need] : needs) {
            const Image& image = image_store->at(Handle<Image>{id});
            if (image.width == 0 || image.height == 0 || !image.has_pixels() ||
                image.stride() < std::size_t{image.width} * 4)
                continue;
            if (!image.lent && image.rgba.size() < std::size_t{image.width} * image.height * 4) continue;
            Stream& stream = streams[id];
            // A new screen takes the size it needs; later ones move by the margin of fit_shift.
            const unsigned from = stream.shown >= 0 ? stream.shift : kMaxShift;
            stream.shift =
                image.fit_to_view ? detail::fit_shift({image.width, image.height}, need, from, kMaxShift) : 0;
            if (auto write = plan_stream(stream, image, stream.shift)) stream_writes.push_back(*write);
        }
        VkDeviceSize staging_bytes = 0;
        if (!linear_textures)
            for (StreamWrite& w : stream_writes) {
                staging_bytes = (staging_bytes + 15) & ~VkDeviceSize{15};
                w.staging_offset = staging_bytes;
                staging_bytes += VkDeviceSize{w.rows.end - w.rows.first} * w.slot->texture.width * 4;
            }
        return staging_bytes == 0 ? 0 : staging_bytes + 16;
    }

    // The planned rows, converted from the images' pixels straight into the slots (or into this
    // frame's staging buffer), side by side on the pool's threads.
    void write_streams(Frame& f) {
        const VkDeviceSize staging_base = (f.staging_used + 15) & ~VkDeviceSize{15};
        // Bands of rows over every write, converted side by side.
        struct Band {
            const StreamWrite* write;
            std::uint32_t first, end;
        };
        std::vector<Band> bands;
        constexpr std::uint32_t kBandRows = 16;
        for (const StreamWrite& w : stream_writes) {
            rows_written += w.rows.end - w.rows.first;
            for (std::uint32_t y = w.rows.first; y < w.rows.end; y += kBandRows)
                bands.push_back({&w, y, std::min(w.rows.end, y + kBandRows)});
        }
        auto convert = [&](const Band& b) {
            const StreamWrite& w = *b.write;
            const GpuTexture& t = w.slot->texture;
            std::uint8_t* dst;
            std::size_t pitch;
            if (linear_textures) {
                pitch = t.row_pitch;
                dst = static_cast<std::uint8_t*>(t.mapped) + b.first * pitch;
            } else {
                pitch = std::size_t{t.width} * 4;
                dst = static_cast<std::uint8_t*>(f.staging.mapped) + staging_base + w.staging_offset +
                      (b.first - w.rows.first) * pitch;
            }
            detail::reduce_rows(w.source, w.slot->shift, dst, pitch, b.first, b.end);
        };
        base::parallel_rows(
            bands.size(),
            [&](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i) convert(bands[i]);
            },
            1);

        for (const StreamWrite& w : stream_writes) {
            GpuTexture& t = w.slot->texture;
            if (linear_textures)
                make_linear_readable(f, t);
            else if (!w.rows.empty())
                record_staged_copy(f, t, staging_base + w.staging_offset, w.rows.first, w.rows.end - w.rows.first,
                                   false);
        }
        if (!linear_textures && !stream_writes.empty()) {
            const StreamWrite& last = stream_writes.back();
            f.staging_used = staging_base + last.staging_offset +
                             VkDeviceSize{last.rows.end - last.rows.first} * last.slot->texture.width * 4;
        }
    }

    // A stream's texture to draw with this frame, counted as drawn by it; none before its first write.
    VkDescriptorSet stream_set(std::uint64_t id) {
        auto it = streams.find(id);
        if (it == streams.end() || it->second.shown < 0) return VK_NULL_HANDLE;
        StreamSlot& slot = it->second.slot[static_cast<std::size_t>(it->second.shown)];
        if (!slot.texture.initialised || !slot.texture.set) return VK_NULL_HANDLE;
        slot.drawn = frame_number + 1;
        return slot.texture.set;
    }

    // The mesh's GPU copy, built again when the asset was written over under the same handle.
    GpuMesh* mesh_for(Handle<Mesh> h, const Assets<Mesh>* store) {
        std::uint64_t revision = store ? store->revision(h) : 0;
        auto it = meshes.find(h.id);
        if (it != meshes.end()) {
            if (it->second.revision == revision) return &it->second;
            bury(it->second.buffer);
            meshes.erase(it);
        }
        const Mesh* m = store ? store->get(h) : nullptr;
        if (!m || m->positions.empty() || m->indices.empty()) return nullptr;
        std::vector<Vertex> vertices(m->positions.size());
        GpuMesh g;
        g.min = g.max = m->positions[0];
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            vertices[i] = Vertex::of(*m, i);
            g.min = glm::min(g.min, m->positions[i]);
            g.max = glm::max(g.max, m->positions[i]);
        }
        // Indices past the vertices would read outside the buffer: such a mesh is not drawn.
        for (std::uint32_t index : m->indices)
            if (index >= vertices.size()) {
                base::log::error(kTarget, "mesh {} has an index past its vertices; not drawn", h.id);
                return nullptr;
            }
        VkDeviceSize vbytes = vertices.size() * sizeof(Vertex), ibytes = m->indices.size() * sizeof(std::uint32_t);
        g.buffer = make_buffer(vbytes + ibytes, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
        std::memcpy(g.buffer.mapped, vertices.data(), vbytes);
        std::memcpy(static_cast<std::uint8_t*>(g.buffer.mapped) + vbytes, m->indices.data(), ibytes);
        g.index_offset = vbytes;
        g.index_count = static_cast<std::uint32_t>(m->indices.size());
        g.revision = revision;
        return &meshes.emplace(h.id, g).first->second;
    }

    // ---- window and swapchain

    void destroy_swapchain_parts() {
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
    bool build_swapchain() {
        vkDeviceWaitIdle(device);
        destroy_swapchain_parts();
        VkSurfaceCapabilitiesKHR caps;
        vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical, surface, &caps);
        glm::uvec2 drawable = shell->drawable_size(window_id);
        VkExtent2D want = caps.currentExtent.width != 0xFFFFFFFFu ? caps.currentExtent : VkExtent2D{drawable.x, drawable.y};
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
            if (has(VK_PRESENT_MODE_IMMEDIATE_KHR)) mode = VK_PRESENT_MODE_IMMEDIATE_KHR;
            else if (has(VK_PRESENT_MODE_MAILBOX_KHR)) mode = VK_PRESENT_MODE_MAILBOX_KHR;
        }
        can_copy_from_swapchain = (caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0;
        VkSwapchainCreateInfoKHR sci{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
        sci.surface = surface;
        sci.minImageCount = count;
        sci.imageFormat = kColorFormat;
        sci.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
        sci.imageExtent = want;
        sci.imageArrayLayers = 1;
        sci.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | (can_copy_from_swapchain ? static_cast<VkImageUsageFlags>(VK_IMAGE_USAGE_TRANSFER_SRC_BIT) : 0u);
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

    void drop_window() {
        if (!window) return;
        vkDeviceWaitIdle(device);
        destroy_swapchain_parts();
        if (swapchain) vkDestroySwapchainKHR(device, swapchain, nullptr);
        if (surface) vkDestroySurfaceKHR(instance, surface, nullptr);
        swapchain = VK_NULL_HANDLE;
        surface = VK_NULL_HANDLE;
        if (imgui_sdl) {
            ui->make_current();
            ImGui_ImplSDL2_Shutdown();
            imgui_sdl = false;
        }
        window = nullptr;
        window_id = 0;
        extent = {0, 0};
    }

    // The primary window's SDL window, set up for drawing; null while there is none.
    bool attach(World& world) {
        ShellWindowId id = 0;
        if (auto* link = world.get_resource<WindowShellLink>())
            for (Entity e : Query<Entity, With<Window>, With<PrimaryWindow>>(world))
                if (auto* open = link->by_entity(e)) id = open->id;
        SDL_Window* w = id ? shell->native_window(id) : nullptr;
        if (w != window) drop_window();
        if (!w) return false;
        if (!window) {
            window = w;
            window_id = id;
            if (!SDL_Vulkan_CreateSurface(window, instance, &surface)) {
                base::log::error(kTarget, "cannot draw into the window: {}", SDL_GetError());
                window = nullptr;
                return false;
            }
            VkBool32 supported = VK_FALSE;
            vkGetPhysicalDeviceSurfaceSupportKHR(physical, queue_family, surface, &supported);
            if (!supported) base::log::error(kTarget, "the device's queue cannot present to this window");
            if (ui) {
                ui->make_current();
                imgui_sdl = ImGui_ImplSDL2_InitForVulkan(window);
            }
            pointer.reset();
            // A window opened under the pointer has had no motion yet.
            if (SDL_GetMouseFocus() == window) {
                int x = 0, y = 0;
                SDL_GetMouseState(&x, &y);
                pointer = ImVec2(static_cast<float>(x), static_cast<float>(y));
            }
            build_swapchain();
        }
        return true;
    }

    void upload_fonts() {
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

    // ---- the UI frame

    // While a button is held SDL keeps reporting motion outside the window (it captures the
    // mouse), so a drag goes on past the edge.
    void follow_pointer(const SDL_Event& e) {
        if (!window) return;
        const Uint32 id = SDL_GetWindowID(window);
        switch (e.type) {
            case SDL_MOUSEMOTION:
                if (e.motion.windowID == id)
                    pointer = ImVec2(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (e.button.windowID == id)
                    pointer = ImVec2(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
                break;
            case SDL_WINDOWEVENT:
                if (e.window.windowID == id && e.window.event == SDL_WINDOWEVENT_LEAVE) pointer.reset();
                break;
            default: break;
        }
    }

    // The frame's display, time and pointer, from the window (the context is current).
    void new_ui_frame() {
        ImGuiIO& io = ImGui::GetIO();
        if (imgui_sdl) {
            ImGui_ImplSDL2_NewFrame();
            io.MousePos = pointer.value_or(ImVec2(-FLT_MAX, -FLT_MAX));
        } else {
            io.DisplaySize = ImVec2(1280.0f, 720.0f);
            io.DeltaTime = 1.0f / 60.0f;
        }
        if (imgui_vulkan) ImGui_ImplVulkan_NewFrame();
    }

    // Ends the UI frame; its draw data when there is something to draw it into.
    ImDrawData* end_ui_frame(World* world) { return ui ? ui->end_frame(world) : nullptr; }

    // ---- a frame

    std::FILE* trace = nullptr;
    // Times within the frame: when it began, when its textures were written, when it read the
    // camera, when it was submitted and when its present returned.
    struct FrameTimes {
        std::chrono::steady_clock::time_point begun, written, camera_read, submitted, presented;
    };
    FrameTimes times;
    void trace_frame(glm::quat rotation) {
        if (options.frame_trace.empty()) return;
        if (!trace) trace = std::fopen(options.frame_trace.c_str(), "a");
        if (!trace) return;
        const auto ns = [](std::chrono::steady_clock::time_point t) {
            return static_cast<long long>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
        };
        std::fprintf(trace, "%lld %lld %.9g %.9g %.9g %.9g %lld %lld %lld\n", ns(times.camera_read),
                     ns(times.presented), rotation.x, rotation.y, rotation.z, rotation.w, ns(times.begun),
                     ns(times.written), ns(times.submitted));
        std::fflush(trace);
    }

    struct CameraView {
        glm::mat4 view_proj{1.0f};
        glm::vec3 position{0.0f};
        glm::vec4 clear{0.0f, 0.0f, 0.0f, 1.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    };
    // The active camera of the lowest order.
    CameraView camera_view(World& world) const {
        CameraView view;
        if (const ClearColor* cc = world.get_resource<ClearColor>()) view.clear = cc->color;
        int best = 0;
        bool found = false;
        float aspect = static_cast<float>(extent.width) / static_cast<float>(extent.height);
        for (auto [cam, proj, global] :
             Query<const Camera&, const PerspectiveProjection&, const GlobalTransform&>(world)) {
            if (!cam.is_active || (found && cam.order >= best)) continue;
            found = true;
            best = cam.order;
            glm::mat4 p = glm::perspectiveRH_ZO(proj.fov, aspect, proj.near, proj.far);
            p[1][1] *= -1.0f;  // Vulkan's y points down
            view.view_proj = p * glm::inverse(global.matrix);
            view.position = global.translation();
            view.rotation = global.compute_transform().rotation;
            if (cam.clear_color) view.clear = *cam.clear_color;
        }
        return view;
    }

    void render(World& world) {
        times.begun = std::chrono::steady_clock::now();
        for (auto it = graveyard.begin(); it != graveyard.end();) {
            if (it->first <= frame_number) {
                it->second();
                it = graveyard.erase(it);
            } else {
                ++it;
            }
        }
        if (!attach(world)) {
            end_ui_frame(nullptr);
            return;
        }
        upload_fonts();
        glm::uvec2 drawable = shell->drawable_size(window_id);
        if (extent.width != drawable.x || extent.height != drawable.y || !swapchain) build_swapchain();
        if (extent.width == 0 || extent.height == 0) {
            end_ui_frame(nullptr);
            return;
        }

        Frame& f = frames[frame_number % kFramesInFlight];
        vkWaitForFences(device, 1, &f.fence, VK_TRUE, UINT64_MAX);
        std::uint32_t image_index = 0;
        VkResult acquired = vkAcquireNextImageKHR(device, swapchain, UINT64_MAX, f.image_available, VK_NULL_HANDLE, &image_index);
        if (acquired == VK_ERROR_OUT_OF_DATE_KHR) {
            build_swapchain();
            end_ui_frame(nullptr);
            return;
        }
        if (acquired != VK_SUCCESS && acquired != VK_SUBOPTIMAL_KHR) {
            base::log::error(kTarget, "{}", vk_error("acquiring a swapchain image", acquired));
            end_ui_frame(nullptr);
            return;
        }
        bool rebuild = acquired == VK_SUBOPTIMAL_KHR;
        vkResetFences(device, 1, &f.fence);
        vkResetCommandBuffer(f.cmd, 0);
        VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(f.cmd, &bi);

        note_done_frames();
        // Uploads of the images that changed; screens' textures sized by where the camera sees
        // them now.
        auto* images_store = world.get_resource<Assets<Image>>();
        auto* mesh_store = world.get_resource<Assets<Mesh>>();
        std::vector<std::pair<GpuTexture*, const Image*>> changed;
        if (current(white).generation != white_image.generation) changed.emplace_back(&current(white), &white_image);
        auto need_texture = [&](Handle<Image> h) {
            const Image* image = images_store ? images_store->get(h) : nullptr;
            if (!image || is_stream(*image)) return;
            GpuTexture& t = current(textures[h.id]);
            if (t.generation != image->generation &&
                std::none_of(changed.begin(), changed.end(), [&](auto& c) { return c.first == &t; }))
                changed.emplace_back(&t, image);
        };
        for (const UnlitTexturedMaterial& m : Query<const UnlitTexturedMaterial&, With<Mesh3d>>(world)) need_texture(m.texture);
        VkDeviceSize staging_bytes =
            plan_streams(world, camera_view(world).view_proj, images_store, mesh_store);
        if (!linear_textures)
            for (auto& [t, image] : changed) staging_bytes += VkDeviceSize{image->width} * image->height * 4 + 16;
        reserve_staging(f, staging_bytes);
        for (auto& [t, image] : changed) upload(f, *t, *image);
        run_copies();
        write_streams(f);
        times.written = std::chrono::steady_clock::now();
        // Textures whose image is gone.
        for (auto it = textures.begin(); it != textures.end();) {
            if (!images_store || !images_store->contains(Handle<Image>{it->first})) {
                bury(it->second);
                it = textures.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = streams.begin(); it != streams.end();) {
            if (!images_store || !images_store->contains(Handle<Image>{it->first})) {
                for (StreamSlot& slot : it->second.slot)
                    if (slot.texture.image) bury(slot.texture);
                it = streams.erase(it);
            } else {
                ++it;
            }
        }

        // The camera, turned by the late steps right before it is read: the pose is the newest.
        run_late_camera_update(world);
        const CameraView camera = camera_view(world);
        times.camera_read = std::chrono::steady_clock::now();
        const glm::mat4 view_proj = camera.view_proj;
        const glm::vec3 camera_position = camera.position;
        const glm::vec4 clear = camera.clear;
        lit.begin_frame(world, f.cmd, frame_number, view_proj, camera_position);

        VkClearValue clears[2];
        clears[0].color = {{clear.r, clear.g, clear.b, clear.a}};
        clears[1].depthStencil = {1.0f, 0};
        VkRenderPassBeginInfo rbi{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
        rbi.renderPass = render_pass;
        rbi.framebuffer = framebuffers[image_index];
        rbi.renderArea = {{0, 0}, extent};
        rbi.clearValueCount = 2;
        rbi.pClearValues = clears;
        vkCmdBeginRenderPass(f.cmd, &rbi, VK_SUBPASS_CONTENTS_INLINE);
        VkViewport viewport{0, 0, static_cast<float>(extent.width), static_cast<float>(extent.height), 0, 1};
        VkRect2D scissor{{0, 0}, extent};
        vkCmdSetViewport(f.cmd, 0, 1, &viewport);
        vkCmdSetScissor(f.cmd, 0, 1, &scissor);

        // Meshes whose asset is gone.
        for (auto it = meshes.begin(); it != meshes.end();) {
            if (!mesh_store || !mesh_store->contains(Handle<Mesh>{it->first})) {
                bury(it->second.buffer);
                it = meshes.erase(it);
            } else {
                ++it;
            }
        }
        auto draw = [&](const GpuMesh& mesh, const glm::mat4& model, glm::vec4 color, VkDescriptorSet set) {
            PushConstants pc;
            pc.mvp = view_proj * model;
            glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(model)));
            pc.n0 = glm::vec4(normal[0], 0.0f);
            pc.n1 = glm::vec4(normal[1], 0.0f);
            pc.n2 = glm::vec4(normal[2], 0.0f);
            pc.color = color;
            vkCmdBindDescriptorSets(f.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_layout, 0, 1, &set, 0, nullptr);
            vkCmdPushConstants(f.cmd, pipeline_layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                               sizeof(pc), &pc);
            VkDeviceSize zero = 0;
            vkCmdBindVertexBuffers(f.cmd, 0, 1, &mesh.buffer.buffer, &zero);
            vkCmdBindIndexBuffer(f.cmd, mesh.buffer.buffer, mesh.index_offset, VK_INDEX_TYPE_UINT32);
            vkCmdDrawIndexed(f.cmd, mesh.index_count, 1, 0, 0, 0);
        };
        auto set_of = [&](Handle<Image> h) {
            if (VkDescriptorSet set = stream_set(h.id)) return set;
            auto it = textures.find(h.id);
            if (it != textures.end() && current(it->second).initialised && current(it->second).set)
                return current(it->second).set;
            return current(white).set;
        };
        const VkDescriptorSet white_set = current(white).set;
        if (current(white).initialised) {
            std::vector<detail::LitDraw> lit_draws;
            for (auto [m3, mat, global] : Query<const Mesh3d&, const LitMaterial&, const GlobalTransform&>(world))
                if (GpuMesh* g = mesh_for(m3.mesh, mesh_store))
                    lit_draws.push_back({g->buffer.buffer, g->index_offset, g->index_count, global.matrix, &mat,
                                         glm::distance(camera_position, global.transform_point((g->min + g->max) * 0.5f))});
            lit.draw_opaque(f.cmd, lit_draws);
            // Outlines, screens and see-through environment meshes test depth against the
            // opaque environment but do not write it (cheaper on CPU devices). Back to front,
            // each outline just before its own mesh.
            struct OverlayDraw {
                float distance;
                GpuMesh* mesh;
                glm::mat4 model;
                std::optional<engine::Outline> outline;
                std::optional<glm::vec4> tint;  // screens
                VkDescriptorSet set;
                const detail::LitDraw* blended = nullptr;
            };
            std::vector<OverlayDraw> overlay;
            for (auto [m3, global, outline, screen] :
                 Query<const Mesh3d&, const GlobalTransform&, const engine::Outline*, const UnlitTexturedMaterial*>(world)) {
                if (!(outline && outline->visible) && !screen) continue;
                GpuMesh* g = mesh_for(m3.mesh, mesh_store);
                if (!g) continue;
                OverlayDraw d{glm::distance(camera_position, global.translation()), g, global.matrix, std::nullopt,
                              std::nullopt, white_set};
                if (outline && outline->visible) d.outline = *outline;
                if (screen) {
                    d.tint = screen->tint;
                    d.set = set_of(screen->texture);
                }
                overlay.push_back(d);
            }
            for (const detail::LitDraw& d : lit_draws)
                if (d.blended()) overlay.push_back({d.distance, nullptr, d.model, std::nullopt, std::nullopt, white_set, &d});
            std::stable_sort(overlay.begin(), overlay.end(),
                             [](const OverlayDraw& a, const OverlayDraw& b) { return a.distance > b.distance; });
            VkPipeline outline_pipeline = pipelines[OutlinePipeline].load();
            VkPipeline unlit_pipeline = pipelines[UnlitPipeline].load();
            VkPipeline bound = VK_NULL_HANDLE;
            auto bind = [&](VkPipeline p) {
                if (p != bound) vkCmdBindPipeline(f.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, p);
                bound = p;
            };
            for (const OverlayDraw& d : overlay) {
                if (d.blended) {
                    lit.draw_blended(f.cmd, *d.blended);
                    bound = VK_NULL_HANDLE;
                    continue;
                }
                if (d.outline && outline_pipeline) {
                    bind(outline_pipeline);
                    const GpuMesh& g = *d.mesh;
                    glm::vec3 size = g.max - g.min, centre = (g.max + g.min) * 0.5f;
                    float width = d.outline->width;
                    auto grow = [&](float span) { return span > 1e-6f ? (span + 2.0f * width) / span : 1.0f; };
                    glm::mat4 model = d.model * glm::translate(glm::mat4(1.0f), centre) *
                                      glm::scale(glm::mat4(1.0f), {grow(size.x), grow(size.y), 1.0f}) *
                                      glm::translate(glm::mat4(1.0f), -centre);
                    draw(g, model, d.outline->color, white_set);
                }
                if (d.tint && unlit_pipeline) {
                    bind(unlit_pipeline);
                    draw(*d.mesh, d.model, *d.tint, d.set);
                }
            }
        }
        if (ImDrawData* data = end_ui_frame(&world); data && imgui_vulkan && fonts_uploaded)
            ImGui_ImplVulkan_RenderDrawData(data, f.cmd, VK_NULL_HANDLE);
        vkCmdEndRenderPass(f.cmd);

        bool copying = screenshot_requested && can_copy_from_swapchain;
        if (copying) record_readback(f.cmd, images[image_index]);
        vkEndCommandBuffer(f.cmd);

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
            trace_frame(camera.rotation);
        }
        if (presented_result == VK_ERROR_OUT_OF_DATE_KHR || presented_result == VK_SUBOPTIMAL_KHR) rebuild = true;

        if (copying) {
            vkWaitForFences(device, 1, &f.fence, VK_TRUE, UINT64_MAX);
            finish_readback();
            screenshot_requested = false;
        }
        ++frame_number;
        if (rebuild) build_swapchain();
    }

    void record_readback(VkCommandBuffer cmd, VkImage image) {
        VkDeviceSize bytes = VkDeviceSize{extent.width} * extent.height * 4;
        if (readback.size < bytes) {
            destroy(readback);
            readback = make_buffer(bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        }
        VkImageMemoryBarrier b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
        b.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        b.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        b.oldLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
        b.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.image = image;
        b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &b);
        VkBufferImageCopy copy{};
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        copy.imageExtent = {extent.width, extent.height, 1};
        vkCmdCopyImageToBuffer(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback.buffer, 1, &copy);
        VkImageMemoryBarrier back = b;
        back.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        back.dstAccessMask = 0;
        back.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        back.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
        vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr, 0,
                             nullptr, 1, &back);
        readback_extent = extent;
    }
    VkExtent2D readback_extent{0, 0};

    void finish_readback() {
        Screenshot s;
        s.width = readback_extent.width;
        s.height = readback_extent.height;
        s.rgba.resize(std::size_t{s.width} * s.height * 4);
        const auto* src = static_cast<const std::uint8_t*>(readback.mapped);
        for (std::size_t i = 0; i < s.rgba.size(); i += 4) {  // B, G, R, A
            s.rgba[i] = src[i + 2];
            s.rgba[i + 1] = src[i + 1];
            s.rgba[i + 2] = src[i];
            s.rgba[i + 3] = 255;
        }
        screenshot = std::move(s);
    }

    void shutdown() {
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
        }
        drop_window();
        if (ui) {
            ui->set_frame_feed({});
            ui.reset();
        }
        for (auto& [t, fn] : graveyard) fn();
        graveyard.clear();
        for (auto& [id, ring] : textures) bury(ring);
        for (auto& [id, stream] : streams)
            for (StreamSlot& slot : stream.slot)
                if (slot.texture.image) bury(slot.texture);
        bury(white);
        for (auto& [t, fn] : graveyard) fn();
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
        vkDestroySampler(device, sampler, nullptr);
        vkDestroyPipelineLayout(device, pipeline_layout, nullptr);
        vkDestroyDescriptorSetLayout(device, set_layout, nullptr);
        vkDestroyDescriptorPool(device, descriptor_pool, nullptr);
        vkDestroyCommandPool(device, command_pool, nullptr);
        vkDestroyDevice(device, nullptr);
        vkDestroyInstance(instance, nullptr);
        device = VK_NULL_HANDLE;
    }
};

VulkanRenderer::VulkanRenderer() : impl_(std::make_unique<Impl>()) {}
VulkanRenderer::~VulkanRenderer() = default;

base::Result<std::shared_ptr<VulkanRenderer>, std::string> VulkanRenderer::create(std::shared_ptr<SdlWindowShell> shell,
                                                                                 VulkanOptions options) {
    if (!shell) return base::make_unexpected(std::string("the Vulkan renderer needs the SDL window shell"));
    std::shared_ptr<VulkanRenderer> r(new VulkanRenderer());
    r->impl_->shell = shell;
    r->impl_->options = std::move(options);
    if (auto ok = r->impl_->init(); !ok) return base::make_unexpected(ok.error());
    // The shell may outlive the renderer: the listener then does nothing.
    std::weak_ptr<VulkanRenderer> weak = r;
    shell->add_event_listener([weak](const SDL_Event& e) {
        auto self = weak.lock();
        if (!self) return;
        Impl* impl = self->impl_.get();
        if (impl->imgui_sdl) {
            impl->ui->make_current();
            ImGui_ImplSDL2_ProcessEvent(&e);
            impl->follow_pointer(e);
        }
    });
    return r;
}

void VulkanRenderer::render(World& world) { impl_->render(world); }
std::size_t VulkanRenderer::pipelines_waiting() const { return impl_->waiting.load(); }
void VulkanRenderer::wait_for_pipelines() const {
    while (impl_->waiting.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
std::string VulkanRenderer::device_name() const { return impl_->device_name; }
std::uint64_t VulkanRenderer::frames_presented() const { return impl_->presented; }
std::uint32_t VulkanRenderer::swapchain_builds() const { return impl_->builds; }
glm::uvec2 VulkanRenderer::swapchain_extent() const { return {impl_->extent.width, impl_->extent.height}; }
void VulkanRenderer::request_screenshot() { impl_->screenshot_requested = true; }
std::optional<Screenshot> VulkanRenderer::take_screenshot() { return std::exchange(impl_->screenshot, std::nullopt); }
std::optional<glm::uvec2> VulkanRenderer::texture_size(Handle<Image> image) const {
    if (auto it = impl_->streams.find(image.id); it != impl_->streams.end() && it->second.shown >= 0) {
        const GpuTexture& t = it->second.slot[static_cast<std::size_t>(it->second.shown)].texture;
        return glm::uvec2{t.width, t.height};
    }
    if (auto it = impl_->textures.find(image.id);
        it != impl_->textures.end() && impl_->current(it->second).image)
        return glm::uvec2{impl_->current(it->second).width, impl_->current(it->second).height};
    return std::nullopt;
}
std::size_t VulkanRenderer::texture_rows_written() const {
    return impl_->rows_written;
}
void VulkanRenderer::attach_ui(UiContext ui) { impl_->attach_ui(std::move(ui)); }
UiFonts VulkanRenderer::ui_fonts() const { return {impl_->options.font_path, impl_->options.ui_font_size}; }
glm::vec2 VulkanRenderer::measure_text(const std::string& text, float size) const {
    if (!impl_->ui) return estimate_text_size(Text{text, size});
    return impl_->ui->measure_text(text, size);
}

// ---- the desktop back ends

base::Result<DesktopBackends, std::string> DesktopBackends::create(VulkanOptions options) {
    auto choice = choose_backend(options.settings.backends, false);
    if (!choice) return base::make_unexpected(choice.error());
    for (const std::string& line : render_settings_lines(options.settings, *choice)) base::out::write_line(line);
    auto shell = SdlWindowShell::create();
    if (!shell) return base::make_unexpected(shell.error());
    RenderSettings settings = options.settings;
    auto renderer = VulkanRenderer::create(*shell, std::move(options));
    if (!renderer) return base::make_unexpected(renderer.error());
    base::log::info(kTarget, "drawing with Vulkan on {}", (*renderer)->device_name());
    return DesktopBackends{*shell, *renderer, settings};
}

WindowPlugin DesktopBackends::window_plugin(std::optional<Window> primary_window, ExitCondition exit_condition) const {
    WindowPlugin plugin;
    plugin.primary_window = std::move(primary_window);
    plugin.exit_condition = exit_condition;
    plugin.shell = shell;
    return plugin;
}

RenderPlugin DesktopBackends::render_plugin() const {
    RenderPlugin plugin;
    plugin.renderer = renderer;
    plugin.settings = settings;
    return plugin;
}

void DesktopBackends::build(App& app) {
    if (!app.is_plugin_added<UiContextPlugin>()) app.add_plugins(UiContextPlugin{renderer->ui_fonts(), true});
    UiContext ui = app.world().resource<UiContext>();
    renderer->attach_ui(ui);
    app.init_resource<Assets<Mesh>>()
        .init_resource<Assets<Image>>()
        .insert_resource(TextMeasure{[ui](const Text& t) { return ui.measure_text(t.text, t.font_size); }});
}

}  // namespace engine
