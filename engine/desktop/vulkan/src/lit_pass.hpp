#pragma once
// The lit meshes of the Vulkan renderer (environments): glTF's metallic-roughness shading in
// linear light, written out as sRGB into the renderer's plain 8-bit target, so screens and the
// UI keep their exact colours. The renderer owns the device, the render pass and the meshes'
// buffers; this part owns its pipelines, the material textures (uploaded once with their
// mipmaps, colour ones through sRGB formats), samplers, and the camera and lights of a frame.
#include "engine/mesh.hpp"
#include "engine/vulkan_loader.hpp"
#include "engine/world.hpp"
#include "graveyard.hpp"

#include <glm/glm.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine::detail {

// Vulkan's functions by their own names, in every file of the renderer.
using namespace vk;

// The log target of the renderer's lines.
inline constexpr const char* kTarget = "engine::vulkan";

// Every mesh's vertices on the GPU; screens read the first three.
struct MeshVertex {
    glm::vec3 position;
    glm::vec3 normal;
    glm::vec2 uv;
    glm::vec2 uv1;
    glm::vec4 color;
    glm::vec4 tangent;

    // From the mesh's `i`th vertex, with neutral values for what the mesh lacks.
    static MeshVertex of(const Mesh& m, std::size_t i);
};

// One lit mesh of this frame, as the renderer found it.
struct LitDraw {
    VkBuffer buffer = VK_NULL_HANDLE;  // vertices, then 32-bit indices
    VkDeviceSize index_offset = 0;
    std::uint32_t index_count = 0;
    glm::mat4 model{1.0f};
    const LitMaterial* material = nullptr;
    float distance = 0.0f;  // camera to the mesh's centre
    bool blended() const { return material && material->alpha_mode == LitMaterial::AlphaMode::Blend; }
};

class LitPass {
  public:
    // Back faces culled or drawn (double-sided) or, for mirrored transforms, front faces
    // culled; each opaque and blended.
    static constexpr std::size_t kPipelines = 6;
    static constexpr std::uint32_t kFramesInFlight = 2;  // the renderer's

    struct Device {
        VkPhysicalDevice physical = VK_NULL_HANDLE;
        VkDevice device = VK_NULL_HANDLE;
        VkPhysicalDeviceMemoryProperties memory{};
        VkRenderPass render_pass = VK_NULL_HANDLE;
    };

    LitPass() = default;
    LitPass(const LitPass&) = delete;
    LitPass& operator=(const LitPass&) = delete;
    ~LitPass() { shutdown(); }

    void init(const Device& device);
    // On the pipeline worker: each pipeline in turn, `compiled` after each (also a failed one).
    void compile(VkPipelineCache cache, const std::function<void()>& compiled);
    // Before the render pass of frame `frame`, once its fence was waited for: frees what the GPU
    // is done with, uploads textures that are new or changed, writes camera and lights.
    void begin_frame(World& world, VkCommandBuffer cmd, std::uint64_t frame, const glm::mat4& view_proj,
                     glm::vec3 camera);
    // In the render pass: the opaque and masked draws among `draws`.
    void draw_opaque(VkCommandBuffer cmd, const std::vector<LitDraw>& draws);
    // In the render pass: one blended draw (the renderer orders them among the screens).
    void draw_blended(VkCommandBuffer cmd, const LitDraw& draw);
    void shutdown();
    // The device has done every frame it was given: nothing buried is in use any more.
    void release_buried() { graveyard_.release_all(); }
    std::size_t buried() const { return graveyard_.size(); }

  private:
    struct Buffer {
        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        void* mapped = nullptr;
    };
    struct Texture {
        VkImage image = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        VkImageView view = VK_NULL_HANDLE;
        std::uint64_t generation = 0, revision = 0;
    };
    // The textures and samplers of one material's five slots.
    using SetKey = std::array<std::uint64_t, 10>;
    struct MaterialSet {
        VkDescriptorSet set = VK_NULL_HANDLE;
        std::uint64_t last_used = 0;
    };

    Buffer make_buffer(VkDeviceSize size, VkBufferUsageFlags usage) const;
    void destroy(Buffer& b) const;
    std::uint32_t memory_type(std::uint32_t bits, VkMemoryPropertyFlags want) const;
    bool upload(VkCommandBuffer cmd, Texture& t, const Image& image, bool srgb);
    void bury(Texture t);
    void bury_set(VkDescriptorSet set);
    VkSampler sampler(const ImageSampler& s);
    VkDescriptorSet material_set(const LitMaterial& m);
    void draw(VkCommandBuffer cmd, const LitDraw& d, bool blended);

    Device dev_;
    bool ready_ = false;
    VkDescriptorSetLayout frame_layout_ = VK_NULL_HANDLE, material_layout_ = VK_NULL_HANDLE;
    VkPipelineLayout layout_ = VK_NULL_HANDLE;
    VkDescriptorPool pool_ = VK_NULL_HANDLE;
    std::array<std::atomic<VkPipeline>, kPipelines> pipelines_{};

    std::array<Buffer, kFramesInFlight> frame_data_{};
    std::array<VkDescriptorSet, kFramesInFlight> frame_sets_{};
    std::uint64_t frame_ = 0;

    std::unordered_map<std::uint64_t, Texture> textures_;  // key: image id × 2 + sRGB
    Texture white_;
    bool white_uploaded_ = false;
    std::map<std::uint32_t, VkSampler> samplers_;
    std::map<SetKey, MaterialSet> sets_;
    bool out_of_sets_logged_ = false;
    Graveyard graveyard_;
};

}  // namespace engine::detail
