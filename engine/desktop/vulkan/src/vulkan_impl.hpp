#pragma once
// The Vulkan renderer's insides, one job to a file: the device and swapchain
// (vulkan_device.cpp), textures, meshes and their uploads (vulkan_textures.cpp), the pipelines
// and their worker (vulkan_pipelines.cpp; what every pipeline shares, pipeline_setup.cpp), the
// scene's draws (vulkan_scene_pass.cpp), the UI pass (vulkan_ui_pass.cpp), the read-back
// (vulkan_readback.cpp), whether a frame would show anything new (vulkan_frame_skip.cpp), the
// frame that runs them in order (vulkan_frame.cpp); Vulkan's functions from the platform's loader
// (vulkan_loader.cpp, vulkan_library_<platform>.cpp) and the surface of a window of its window
// system (vulkan_surface_xlib.cpp, vulkan_surface_win32.cpp).
#include "engine/vulkan_renderer.hpp"

#include "engine/detail/pixel_rows.hpp"
#include "engine/ui_context.hpp"
#include "lit_pass.hpp"

#include <imgui.h>

#include <glm/gtc/quaternion.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace engine {

namespace detail {

inline constexpr std::uint32_t kFramesInFlight = 2;
// Screens' textures are kept down to a sixteenth of their image's size.
inline constexpr unsigned kMaxShift = 4;
inline constexpr VkFormat kColorFormat = VK_FORMAT_B8G8R8A8_UNORM;
inline constexpr VkFormat kDepthFormat = VK_FORMAT_D32_SFLOAT;

// Each twice: testing depth against an opaque environment, and not at all where nothing wrote
// depth (the same picture; lavapipe spends a fifth of a screen's cost on the test).
enum PipelineKind : std::uint8_t {
    OutlinePipeline,
    UnlitPipeline,
    OutlineUntestedPipeline,
    UnlitUntestedPipeline,
    kPipelineCount
};
constexpr std::uint8_t kTestedPipelines = 2;
static_assert(kFramesInFlight == LitPass::kFramesInFlight);

using Vertex = MeshVertex;

// A frame is drawn again when its camera turned or moved more than this since the last one
// drawn: a tenth of a pixel of the glasses' 1080 rows over 45 degrees, a tenth of a millimetre.
inline constexpr float kStillAngle = 7e-5f;  // radians
inline constexpr float kStillDistance = 1e-4f;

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
    bool told_too_large = false;  // that the device takes no texture of the image's size
};

struct Frame {
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    VkSemaphore image_available = VK_NULL_HANDLE;
    Buffer staging;
    VkDeviceSize staging_used = 0;
};

std::string vk_error(const char* what, VkResult r);

}  // namespace detail

struct VulkanRenderer::Impl {
    using Buffer = detail::Buffer;
    using Frame = detail::Frame;
    using GpuMesh = detail::GpuMesh;
    using GpuTexture = detail::GpuTexture;
    using TextureRing = detail::TextureRing;
    using Stream = detail::Stream;
    using StreamSlot = detail::StreamSlot;
    using LitDraw = detail::LitDraw;

    std::shared_ptr<NativeWindows> windows;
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
    VkRenderPass render_pass_without_depth = VK_NULL_HANDLE;  // depth neither cleared nor kept
    VkPipelineCache vk_cache = VK_NULL_HANDLE;

    // Pipelines, filled by the worker.
    std::array<std::atomic<VkPipeline>, detail::kPipelineCount> pipelines{};
    std::atomic<std::size_t> waiting{detail::kPipelineCount + detail::LitPass::kPipelines};
    detail::LitPass lit;  // environments
    std::thread compiler;

    // Window and swapchain.
    ShellWindowId window_id = 0;  // 0: none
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

    std::array<Frame, detail::kFramesInFlight> frames{};
    std::uint64_t frame_number = 0;
    std::uint64_t presented = 0;
    std::uint64_t skipped = 0;
    std::uint64_t depth_clears = 0;

    // What the last frame drawn showed, to tell whether the next one would show anything else:
    // every input of its draws but the camera's pose, in bytes, and that pose.
    std::vector<std::byte> signature, drawn_signature;
    struct Pose {
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        glm::vec3 position{0.0f};
    };
    std::optional<Pose> drawn_pose;
    // The next frame is drawn whatever it shows: the window was exposed, resized or moved, a
    // screen's rows waited for a free slot, or the app asked.
    bool redraw = true;

    std::unordered_map<std::uint64_t, GpuMesh> meshes;
    std::unordered_map<std::uint64_t, TextureRing> textures;
    std::unordered_map<std::uint64_t, Stream> streams;
    // Every frame numbered below this one is done on the device.
    std::uint64_t frames_done = 0;
    std::size_t rows_written = 0;  // into screen textures, in the last frame
    TextureRing white;
    bool linear_textures = false;
    std::optional<glm::uvec2> largest_texture_size;  // once asked
    Image white_image = Image::filled(1, 1, {255, 255, 255, 255});
    detail::Graveyard graveyard;

    // Screenshots.
    bool screenshot_requested = false;
    Buffer readback;
    VkExtent2D readback_extent{0, 0};
    std::optional<Screenshot> screenshot;

    // ImGui: the app's context, drawn here (the window shell feeds it).
    std::optional<UiContext> ui;
    bool imgui_vulkan = false;
    bool fonts_uploaded = false;

    struct Copy {
        std::uint8_t* dst;
        const std::uint8_t* src;
        std::size_t dst_pitch, row;
        std::uint32_t rows;
    };
    std::vector<Copy> copies;

    struct StreamWrite {
        StreamSlot* slot;
        detail::PixelSource source;
        RowRange rows;  // of the texture
        VkDeviceSize staging_offset = 0;
    };
    std::vector<StreamWrite> stream_writes;

    std::FILE* trace = nullptr;
    // Times within the frame: when it began, when its textures were written, when it read the
    // camera, when it was submitted and when its present returned.
    struct FrameTimes {
        std::chrono::steady_clock::time_point begun, written, camera_read, submitted, presented;
    };
    FrameTimes times;

    struct CameraView {
        glm::mat4 projection{1.0f};
        glm::mat4 view_proj{1.0f};
        glm::vec3 position{0.0f};
        glm::vec4 clear{0.0f, 0.0f, 0.0f, 1.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    };

    // The swapchain image a frame draws into, and whether the swapchain wants building again.
    struct Acquired {
        Frame* frame = nullptr;
        std::uint32_t image_index = 0;
        bool rebuild = false;
    };

    ~Impl();

    // ---- device and swapchain (vulkan_device.cpp)
    std::uint32_t memory_type(std::uint32_t bits, VkMemoryPropertyFlags want) const;
    base::Result<void, std::string> init();
    void create_render_pass();
    void destroy_swapchain_parts();
    bool build_swapchain();
    void drop_window();
    bool attach(World& world);
    void shutdown();

    // ---- pipelines (vulkan_pipelines.cpp)
    void compile_pipelines();

    // ---- textures, meshes and uploads (vulkan_textures.cpp)
    Buffer make_buffer(VkDeviceSize size, VkBufferUsageFlags usage) const;
    void destroy(Buffer& b) const;
    VkImageLayout sampled_layout() const;
    GpuTexture& current(TextureRing& ring) const;
    VkImageCreateInfo texture_info(std::uint32_t w, std::uint32_t h) const;
    glm::uvec2 largest_texture();
    bool make_texture(GpuTexture& t, std::uint32_t w, std::uint32_t h);
    void bury(TextureRing& ring);
    void bury(GpuTexture t);
    void bury(Buffer b);
    void bury_done();
    void upload(Frame& f, GpuTexture& t, const Image& image);
    void record_staged_copy(Frame& f, GpuTexture& t, VkDeviceSize offset, std::uint32_t first,
                            std::uint32_t rows, bool whole);
    void make_linear_readable(Frame& f, GpuTexture& t);
    void write_linear(Frame& f, GpuTexture& t, const Image& image);
    void run_copies();
    void reserve_staging(Frame& f, VkDeviceSize bytes);
    void note_done_frames();
    bool slot_free(const StreamSlot& s) const;
    static bool is_stream(const Image& image);
    std::optional<StreamWrite> plan_stream(Stream& stream, const Image& image, unsigned shift);
    VkDeviceSize plan_streams(World& world, const glm::mat4& view_proj, const Assets<Image>* image_store,
                              const Assets<Mesh>* mesh_store);
    void write_streams(Frame& f);
    void write_textures(World& world, Frame& f);
    void drop_gone_assets(World& world);
    VkDescriptorSet stream_set(std::uint64_t id);
    GpuMesh* mesh_for(Handle<Mesh> h, const Assets<Mesh>* store);

    // ---- the scene's draws (vulkan_scene_pass.cpp)
    std::vector<LitDraw> lit_draws_of(World& world, const CameraView& camera);
    void draw_scene(World& world, Frame& f, const CameraView& camera, const std::vector<LitDraw>& lit_draws);

    // ---- the UI pass (vulkan_ui_pass.cpp)
    void attach_ui(UiContext context);
    void upload_fonts();
    ImDrawData* end_ui_frame(World* world);
    void draw_ui(ImDrawData* data, Frame& f);

    // ---- read-back (vulkan_readback.cpp)
    void record_readback(VkCommandBuffer cmd, VkImage image);
    void finish_readback();

    // ---- whether a frame would show anything new (vulkan_frame_skip.cpp)
    void sign(World& world, const CameraView& camera, const ImDrawData* ui_data);
    bool must_draw(World& world, const CameraView& camera, const ImDrawData* ui_data);
    void note_drawn(const CameraView& camera);
    void skip_frame();
    void note_window_events();

    // ---- the frame (vulkan_frame.cpp)
    std::FILE* trace_file();
    void trace_frame(glm::quat rotation);
    void trace_skipped();
    CameraView camera_view(World& world) const;
    Frame* prepare(World& world);
    std::optional<Acquired> acquire(Frame& f);
    void begin_render_pass(Frame& f, std::uint32_t image_index, glm::vec4 clear, bool depth);
    void submit(Frame& f, std::uint32_t image_index);
    bool present(std::uint32_t image_index, glm::quat rotation);
    void render(World& world);
};

}  // namespace engine
