#include "lit_pass.hpp"

#include "pipeline_setup.hpp"

#include "engine/query.hpp"

#include "base/log.hpp"

#include <algorithm>
#include <cstring>

namespace engine::detail {

namespace {

constexpr std::uint32_t kPbrVert[] =
#include "pbr.vert.inc"
    ;
constexpr std::uint32_t kPbrFrag[] =
#include "pbr.frag.inc"
    ;

constexpr std::uint32_t kMaxLights = 4;
constexpr std::uint32_t kMaxMaterialSets = 4096;

// As the shaders declare them (std140 and push-constant layouts of vec4 columns).
struct FrameData {
    glm::mat4 view_proj;
    glm::vec4 camera;
    glm::vec4 sky;
    glm::vec4 ground;
    glm::vec4 light_direction[kMaxLights];  // towards the light
    glm::vec4 light_color[kMaxLights];
    glm::ivec4 counts;  // x: lights
};

struct Push {
    glm::mat4 model;
    glm::vec4 base_color;
    glm::vec4 emissive_cutoff;  // rgb: emissive; a: alpha cutoff
    glm::vec4 factors;          // metallic, roughness, normal scale, occlusion strength
    glm::uvec4 flags;
};
static_assert(sizeof(Push) == 128, "every device allows 128 bytes of push constants");

// Flag bits (pbr.frag): the UV set of each texture slot in bits 0-4, then these.
constexpr std::uint32_t kHasNormalMap = 1u << 5;
constexpr std::uint32_t kAlphaShift = 6;
constexpr std::uint32_t kDoubleSided = 1u << 8;
constexpr std::uint32_t kMirrored = 1u << 9;

// Colour slots are sampled through sRGB formats: the hardware turns texels into linear light.
constexpr bool slot_is_colour(std::size_t slot) {
    return slot == 0 || slot == 4;
}

// The renderer's rig where the world brings no lights: a warm key light from above on the
// viewer's right, a cool fill from the left, a rim from behind, and a soft sky over a darker
// ground, so metal and its maps read without an environment map.
struct DefaultLight {
    glm::vec3 direction;
    glm::vec3 color;
};
constexpr DefaultLight kDefaultLights[] = {
    {{-0.4f, -0.8f, -0.45f}, {1.6f, 1.52f, 1.4f}},
    {{0.7f, -0.2f, -0.35f}, {0.35f, 0.4f, 0.5f}},
    {{0.1f, -0.35f, 0.95f}, {0.5f, 0.5f, 0.5f}},
};
constexpr AmbientLight kDefaultAmbient{{0.3f, 0.32f, 0.36f}, {0.12f, 0.11f, 0.1f}};

std::uint32_t sampler_code(const ImageSampler& s) {
    auto mip = s.mipmap ? 1u + static_cast<std::uint32_t>(*s.mipmap) : 0u;
    return static_cast<std::uint32_t>(s.wrap_u) | static_cast<std::uint32_t>(s.wrap_v) << 2 |
           static_cast<std::uint32_t>(s.mag) << 4 | static_cast<std::uint32_t>(s.min) << 5 | mip << 6;
}

VkSamplerAddressMode address_mode(ImageSampler::Wrap w) {
    switch (w) {
        case ImageSampler::Wrap::MirroredRepeat: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
        case ImageSampler::Wrap::ClampToEdge: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        case ImageSampler::Wrap::Repeat: break;
    }
    return VK_SAMPLER_ADDRESS_MODE_REPEAT;
}

VkFilter filter(ImageSampler::Filter f) {
    return f == ImageSampler::Filter::Nearest ? VK_FILTER_NEAREST : VK_FILTER_LINEAR;
}

// How many of the image's levels are whole: the full size, then its mipmaps while each has the
// size it should have.
std::uint32_t usable_levels(const Image& image) {
    std::uint32_t levels = 1;
    if (image.mips_generation != image.generation) return levels;
    std::size_t w = image.width, h = image.height;
    for (const auto& mip : image.mips) {
        if (w == 1 && h == 1) break;  // nothing is smaller than a pixel
        w = std::max<std::size_t>(1, w / 2);
        h = std::max<std::size_t>(1, h / 2);
        if (mip.size() != w * h * 4) break;
        ++levels;
    }
    return levels;
}

}  // namespace

MeshVertex MeshVertex::of(const Mesh& m, std::size_t i) {
    MeshVertex v;
    v.position = m.positions[i];
    v.normal = i < m.normals.size() ? m.normals[i] : glm::vec3(0, 0, 1);
    v.uv = i < m.uvs.size() ? m.uvs[i] : glm::vec2(0);
    v.uv1 = i < m.uvs1.size() ? m.uvs1[i] : v.uv;
    v.color = i < m.colors.size() ? m.colors[i] : glm::vec4(1.0f);
    v.tangent = i < m.tangents.size() ? m.tangents[i] : glm::vec4(1, 0, 0, 1);
    return v;
}

std::uint32_t LitPass::memory_type(std::uint32_t bits, VkMemoryPropertyFlags want) const {
    for (std::uint32_t i = 0; i < dev_.memory.memoryTypeCount; ++i)
        if ((bits & (1u << i)) && (dev_.memory.memoryTypes[i].propertyFlags & want) == want) return i;
    for (std::uint32_t i = 0; i < dev_.memory.memoryTypeCount; ++i)
        if (bits & (1u << i)) return i;
    return 0;
}

LitPass::Buffer LitPass::make_buffer(VkDeviceSize size, VkBufferUsageFlags usage) const {
    Buffer b;
    VkBufferCreateInfo bci{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    bci.size = size;
    bci.usage = usage;
    if (vkCreateBuffer(dev_.device, &bci, nullptr, &b.buffer) != VK_SUCCESS) return Buffer{};
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(dev_.device, b.buffer, &req);
    VkMemoryAllocateInfo mai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    mai.allocationSize = req.size;
    mai.memoryTypeIndex = memory_type(
        req.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    if (vkAllocateMemory(dev_.device, &mai, nullptr, &b.memory) != VK_SUCCESS) {
        vkDestroyBuffer(dev_.device, b.buffer, nullptr);
        return Buffer{};
    }
    vkBindBufferMemory(dev_.device, b.buffer, b.memory, 0);
    vkMapMemory(dev_.device, b.memory, 0, VK_WHOLE_SIZE, 0, &b.mapped);
    return b;
}

void LitPass::destroy(Buffer& b) const {
    if (b.buffer) vkDestroyBuffer(dev_.device, b.buffer, nullptr);
    if (b.memory) vkFreeMemory(dev_.device, b.memory, nullptr);
    b = Buffer{};
}

void LitPass::init(const Device& device) {
    dev_ = device;
    VkDescriptorSetLayoutBinding frame_binding{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1,
                                               VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT,
                                               nullptr};
    VkDescriptorSetLayoutCreateInfo dslci{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    dslci.bindingCount = 1;
    dslci.pBindings = &frame_binding;
    vkCreateDescriptorSetLayout(dev_.device, &dslci, nullptr, &frame_layout_);
    std::array<VkDescriptorSetLayoutBinding, 5> texture_bindings{};
    for (std::uint32_t i = 0; i < texture_bindings.size(); ++i)
        texture_bindings[i] = {i, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT,
                               nullptr};
    dslci.bindingCount = static_cast<std::uint32_t>(texture_bindings.size());
    dslci.pBindings = texture_bindings.data();
    vkCreateDescriptorSetLayout(dev_.device, &dslci, nullptr, &material_layout_);

    VkDescriptorSetLayout set_layouts[] = {frame_layout_, material_layout_};
    VkPushConstantRange range{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(Push)};
    VkPipelineLayoutCreateInfo plci{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    plci.setLayoutCount = 2;
    plci.pSetLayouts = set_layouts;
    plci.pushConstantRangeCount = 1;
    plci.pPushConstantRanges = &range;
    vkCreatePipelineLayout(dev_.device, &plci, nullptr, &layout_);

    VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, kFramesInFlight},
                                    {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 5 * kMaxMaterialSets}};
    VkDescriptorPoolCreateInfo dpci{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    dpci.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    dpci.maxSets = kFramesInFlight + kMaxMaterialSets;
    dpci.poolSizeCount = 2;
    dpci.pPoolSizes = sizes;
    vkCreateDescriptorPool(dev_.device, &dpci, nullptr, &pool_);

    for (std::uint32_t i = 0; i < kFramesInFlight; ++i) {
        frame_data_[i] = make_buffer(sizeof(FrameData), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
        VkDescriptorSetAllocateInfo dsai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
        dsai.descriptorPool = pool_;
        dsai.descriptorSetCount = 1;
        dsai.pSetLayouts = &frame_layout_;
        if (!frame_data_[i].buffer ||
            vkAllocateDescriptorSets(dev_.device, &dsai, &frame_sets_[i]) != VK_SUCCESS) {
            base::log::error(kTarget, "no room for the lit meshes' frame data; they are not drawn");
            return;
        }
        VkDescriptorBufferInfo dbi{frame_data_[i].buffer, 0, sizeof(FrameData)};
        VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        write.dstSet = frame_sets_[i];
        write.descriptorCount = 1;
        write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        write.pBufferInfo = &dbi;
        vkUpdateDescriptorSets(dev_.device, 1, &write, 0, nullptr);
    }
    ready_ = true;
}

void LitPass::compile(VkPipelineCache cache, const std::function<void()>& compiled) {
    VkShaderModule vert =
        ready_ ? make_shader_module(dev_.device, kPbrVert, sizeof(kPbrVert)) : VK_NULL_HANDLE;
    VkShaderModule frag =
        ready_ ? make_shader_module(dev_.device, kPbrFrag, sizeof(kPbrFrag)) : VK_NULL_HANDLE;
    constexpr VkCullModeFlags culls[] = {VK_CULL_MODE_BACK_BIT, VK_CULL_MODE_NONE, VK_CULL_MODE_FRONT_BIT};
    for (std::size_t kind = 0; kind < kPipelines; ++kind) {
        if (!vert || !frag) {
            compiled();
            continue;
        }
        const bool blended = kind >= 3;
        PipelineSetup setup;
        setup.vertex_shader = vert;
        setup.fragment_shader = frag;
        setup.cull = culls[kind % 3];
        setup.depth_write = !blended;  // what shows through stays drawable
        setup.blend = blended;
        setup.layout = layout_;
        setup.render_pass = dev_.render_pass;
        VkPipeline p = VK_NULL_HANDLE;
        if (VkResult r = make_pipeline(dev_.device, cache, setup, p); r != VK_SUCCESS)
            base::log::error(kTarget, "lit pipeline {} failed to compile ({})", kind, static_cast<int>(r));
        pipelines_[kind].store(p);
        compiled();
    }
    if (vert) vkDestroyShaderModule(dev_.device, vert, nullptr);
    if (frag) vkDestroyShaderModule(dev_.device, frag, nullptr);
}

// ---- textures

bool LitPass::upload(VkCommandBuffer cmd, Texture& t, const Image& image, bool srgb) {
    if (image.width == 0 || image.height == 0 ||
        image.rgba.size() < std::size_t{image.width} * image.height * 4)
        return false;
    const std::uint32_t levels = usable_levels(image);
    const VkFormat format = srgb ? VK_FORMAT_R8G8B8A8_SRGB : VK_FORMAT_R8G8B8A8_UNORM;
    const VkImageUsageFlags usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    // A file may name an image larger than the device takes; making it anyway is undefined
    // (lavapipe crashes copying into it).
    VkImageFormatProperties limits{};
    if (vkGetPhysicalDeviceImageFormatProperties(dev_.physical, format, VK_IMAGE_TYPE_2D,
                                                 VK_IMAGE_TILING_OPTIMAL, usage, 0, &limits) != VK_SUCCESS ||
        image.width > limits.maxExtent.width || image.height > limits.maxExtent.height ||
        levels > limits.maxMipLevels) {
        base::log::warn(kTarget,
                        "a {}x{} material texture is larger than this device takes ({}x{}); drawn without it",
                        image.width, image.height, limits.maxExtent.width, limits.maxExtent.height);
        t = Texture{};
        return false;
    }
    VkImageCreateInfo ici{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    ici.imageType = VK_IMAGE_TYPE_2D;
    ici.format = format;
    ici.extent = {image.width, image.height, 1};
    ici.mipLevels = levels;
    ici.arrayLayers = 1;
    ici.samples = VK_SAMPLE_COUNT_1_BIT;
    ici.tiling = VK_IMAGE_TILING_OPTIMAL;
    ici.usage = usage;
    ici.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (vkCreateImage(dev_.device, &ici, nullptr, &t.image) != VK_SUCCESS) {
        base::log::error(kTarget, "cannot make a {}x{} material texture", image.width, image.height);
        t = Texture{};
        return false;
    }
    VkMemoryRequirements req;
    vkGetImageMemoryRequirements(dev_.device, t.image, &req);
    VkMemoryAllocateInfo mai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    mai.allocationSize = req.size;
    mai.memoryTypeIndex = memory_type(req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    VkDeviceSize bytes = 0;
    for (std::uint32_t level = 0; level < levels; ++level)
        bytes += VkDeviceSize{std::max(1u, image.width >> level)} * std::max(1u, image.height >> level) * 4;
    Buffer staging = make_buffer(bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    if (vkAllocateMemory(dev_.device, &mai, nullptr, &t.memory) != VK_SUCCESS || !staging.buffer) {
        base::log::error(kTarget, "no memory for a {}x{} material texture", image.width, image.height);
        vkDestroyImage(dev_.device, t.image, nullptr);
        if (t.memory) vkFreeMemory(dev_.device, t.memory, nullptr);
        destroy(staging);
        t = Texture{};
        return false;
    }
    vkBindImageMemory(dev_.device, t.image, t.memory, 0);
    VkImageViewCreateInfo vci{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    vci.image = t.image;
    vci.viewType = VK_IMAGE_VIEW_TYPE_2D;
    vci.format = format;
    vci.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, levels, 0, 1};
    vkCreateImageView(dev_.device, &vci, nullptr, &t.view);

    std::vector<VkBufferImageCopy> copies;
    VkDeviceSize offset = 0;
    for (std::uint32_t level = 0; level < levels; ++level) {
        const std::vector<std::uint8_t>& pixels = level == 0 ? image.rgba : image.mips[level - 1];
        std::uint32_t w = std::max(1u, image.width >> level), h = std::max(1u, image.height >> level);
        VkDeviceSize size = VkDeviceSize{w} * h * 4;
        std::memcpy(static_cast<std::uint8_t*>(staging.mapped) + offset, pixels.data(), size);
        VkBufferImageCopy copy{};
        copy.bufferOffset = offset;
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
        copy.imageExtent = {w, h, 1};
        copies.push_back(copy);
        offset += size;
    }
    VkImageMemoryBarrier to_dst{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    to_dst.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    to_dst.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    to_dst.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    to_dst.srcQueueFamilyIndex = to_dst.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    to_dst.image = t.image;
    to_dst.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, levels, 0, 1};
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &to_dst);
    vkCmdCopyBufferToImage(cmd, staging.buffer, t.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                           static_cast<std::uint32_t>(copies.size()), copies.data());
    VkImageMemoryBarrier to_read = to_dst;
    to_read.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    to_read.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    to_read.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    to_read.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &to_read);
    graveyard_.bury(frame_ + kFramesInFlight, [this, staging]() mutable { destroy(staging); });
    t.generation = image.generation;
    return true;
}

void LitPass::bury(Texture t) {
    graveyard_.bury(frame_ + kFramesInFlight, [this, t] {
        vkDestroyImageView(dev_.device, t.view, nullptr);
        vkDestroyImage(dev_.device, t.image, nullptr);
        vkFreeMemory(dev_.device, t.memory, nullptr);
    });
}

void LitPass::bury_set(VkDescriptorSet set) {
    graveyard_.bury(frame_ + kFramesInFlight,
                    [this, set] { vkFreeDescriptorSets(dev_.device, pool_, 1, &set); });
}

VkSampler LitPass::sampler(const ImageSampler& s) {
    std::uint32_t code = sampler_code(s);
    if (auto it = samplers_.find(code); it != samplers_.end()) return it->second;
    VkSamplerCreateInfo sci{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    sci.magFilter = filter(s.mag);
    sci.minFilter = filter(s.min);
    sci.addressModeU = address_mode(s.wrap_u);
    sci.addressModeV = address_mode(s.wrap_v);
    sci.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    sci.mipmapMode = s.mipmap == ImageSampler::Filter::Linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR
                                                              : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    // Without mipmaps only the full size is read; a level of detail up to 0.25 still tells
    // minification from magnification, so the min filter applies.
    sci.maxLod = s.mipmap ? VK_LOD_CLAMP_NONE : 0.25f;
    VkSampler sampler = VK_NULL_HANDLE;
    vkCreateSampler(dev_.device, &sci, nullptr, &sampler);
    samplers_.emplace(code, sampler);
    return sampler;
}

VkDescriptorSet LitPass::material_set(const LitMaterial& m) {
    auto slots = m.textures();
    SetKey key{};
    std::array<const Texture*, 5> chosen{};
    for (std::size_t i = 0; i < slots.size(); ++i) {
        std::uint64_t texture_key = slots[i]->image.id * 2 + (slot_is_colour(i) ? 1 : 0);
        auto it = slots[i]->is_valid() ? textures_.find(texture_key) : textures_.end();
        chosen[i] = it != textures_.end() && it->second.view ? &it->second : &white_;
        key[2 * i] = chosen[i] == &white_ ? 0 : texture_key;
        key[2 * i + 1] = sampler_code(slots[i]->sampler);
    }
    auto found = sets_.find(key);
    if (found != sets_.end()) {
        found->second.last_used = frame_;
        return found->second.set;
    }
    MaterialSet entry;
    entry.last_used = frame_;
    VkDescriptorSetAllocateInfo dsai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    dsai.descriptorPool = pool_;
    dsai.descriptorSetCount = 1;
    dsai.pSetLayouts = &material_layout_;
    if (vkAllocateDescriptorSets(dev_.device, &dsai, &entry.set) != VK_SUCCESS) {
        if (!out_of_sets_logged_)
            base::log::error(kTarget, "out of material slots; some lit meshes are not drawn");
        out_of_sets_logged_ = true;
        return VK_NULL_HANDLE;
    }
    std::array<VkDescriptorImageInfo, 5> infos{};
    std::array<VkWriteDescriptorSet, 5> writes{};
    for (std::uint32_t i = 0; i < infos.size(); ++i) {
        infos[i] = {sampler(slots[i]->sampler), chosen[i]->view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        writes[i] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        writes[i].dstSet = entry.set;
        writes[i].dstBinding = i;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        writes[i].pImageInfo = &infos[i];
    }
    vkUpdateDescriptorSets(dev_.device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
    sets_.emplace(key, entry);
    return entry.set;
}

// ---- a frame

void LitPass::begin_frame(World& world, VkCommandBuffer cmd, std::uint64_t frame, const glm::mat4& view_proj,
                          glm::vec3 camera) {
    frame_ = frame;
    if (!ready_) return;
    graveyard_.release_due(frame_);
    if (!white_uploaded_) {
        white_uploaded_ = upload(cmd, white_, Image::filled(1, 1, {255, 255, 255, 255}), false);
        if (!white_uploaded_) return;
    }

    // Textures that are new or were written over (the sets naming the old ones go with them),
    // and those whose image is gone; sets no draw used of late.
    auto* images = world.get_resource<Assets<Image>>();
    auto drop_sets_naming = [&](std::uint64_t key) {
        for (auto it = sets_.begin(); it != sets_.end();) {
            bool names = false;
            for (std::size_t i = 0; i < it->first.size(); i += 2) names = names || it->first[i] == key;
            if (names) {
                bury_set(it->second.set);
                it = sets_.erase(it);
            } else {
                ++it;
            }
        }
    };
    for (const LitMaterial& m : Query<const LitMaterial&, With<Mesh3d>>(world)) {
        auto slots = m.textures();
        for (std::size_t i = 0; i < slots.size(); ++i) {
            const Image* image = images && slots[i]->is_valid() ? images->get(slots[i]->image) : nullptr;
            if (!image) continue;
            std::uint64_t key = slots[i]->image.id * 2 + (slot_is_colour(i) ? 1 : 0);
            std::uint64_t revision = images->revision(slots[i]->image);
            auto [it, added] = textures_.try_emplace(key);
            Texture& t = it->second;
            if (!added && t.generation == image->generation && t.revision == revision) continue;
            if (!added) {
                drop_sets_naming(key);
                if (t.image) bury(t);
            }
            t = Texture{};
            upload(cmd, t, *image, slot_is_colour(i));
            t.generation = image->generation;  // a failed one is tried again only once it changes
            t.revision = revision;
        }
    }
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (!images || !images->contains(Handle<Image>{it->first / 2})) {
            drop_sets_naming(it->first);
            if (it->second.image) bury(it->second);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = sets_.begin(); it != sets_.end();) {
        if (it->second.last_used + kFramesInFlight < frame_) {
            bury_set(it->second.set);
            it = sets_.erase(it);
        } else {
            ++it;
        }
    }

    FrameData data{};
    data.view_proj = view_proj;
    data.camera = glm::vec4(camera, 1.0f);
    const AmbientLight* ambient = world.get_resource<AmbientLight>();
    const AmbientLight& a = ambient ? *ambient : kDefaultAmbient;
    data.sky = glm::vec4(a.sky, 0.0f);
    data.ground = glm::vec4(a.ground, 0.0f);
    std::uint32_t count = 0;
    auto add = [&](glm::vec3 direction, glm::vec3 color) {
        if (count >= kMaxLights || glm::length(direction) <= 0.0f) return;
        data.light_direction[count] = glm::vec4(-glm::normalize(direction), 0.0f);
        data.light_color[count] = glm::vec4(color, 0.0f);
        ++count;
    };
    bool any = false;
    for (const DirectionalLight& l : Query<const DirectionalLight&>(world)) {
        any = true;
        add(l.direction, l.color);
    }
    if (!any)
        for (const DefaultLight& l : kDefaultLights) add(l.direction, l.color);
    data.counts = glm::ivec4(static_cast<int>(count), 0, 0, 0);
    std::memcpy(frame_data_[frame_ % kFramesInFlight].mapped, &data, sizeof(data));
}

void LitPass::draw(VkCommandBuffer cmd, const LitDraw& d, bool blended) {
    if (!ready_ || !white_uploaded_ || !d.material || d.index_count == 0) return;
    const LitMaterial& m = *d.material;
    // A mirroring transform turns the winding round: its front faces are culled as back ones.
    const bool mirrored = glm::determinant(glm::mat3(d.model)) < 0.0f;
    std::size_t kind = (m.double_sided ? 1u : mirrored ? 2u : 0u) + (blended ? 3u : 0u);
    VkPipeline pipeline = pipelines_[kind].load();
    VkDescriptorSet set = pipeline ? material_set(m) : VK_NULL_HANDLE;
    if (!set) return;
    Push pc;
    pc.model = d.model;
    pc.base_color = m.base_color;
    // An emissive texture still to come (its image not yet in the store) would leave the factor
    // glowing alone, a flash of white on most models: until it comes, nothing glows.
    const bool emission_coming =
        m.emissive_texture.is_valid() && !textures_.contains(m.emissive_texture.image.id * 2 + 1);
    pc.emissive_cutoff = glm::vec4(emission_coming ? glm::vec3(0.0f) : m.emissive, m.alpha_cutoff);
    pc.factors = glm::vec4(m.metallic, m.roughness, m.normal_scale, m.occlusion_strength);
    std::uint32_t flags = 0;
    auto slots = m.textures();
    for (std::uint32_t i = 0; i < slots.size(); ++i)
        if (slots[i]->texcoord == 1) flags |= 1u << i;
    auto normal = textures_.find(m.normal.image.id * 2);
    if (m.normal.is_valid() && normal != textures_.end() && normal->second.view) flags |= kHasNormalMap;
    flags |= static_cast<std::uint32_t>(m.alpha_mode) << kAlphaShift;
    if (m.double_sided) flags |= kDoubleSided;
    if (mirrored) flags |= kMirrored;
    pc.flags = glm::uvec4(flags, 0, 0, 0);
    VkDescriptorSet sets[] = {frame_sets_[frame_ % kFramesInFlight], set};
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout_, 0, 2, sets, 0, nullptr);
    vkCmdPushConstants(cmd, layout_, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(pc),
                       &pc);
    VkDeviceSize zero = 0;
    vkCmdBindVertexBuffers(cmd, 0, 1, &d.buffer, &zero);
    vkCmdBindIndexBuffer(cmd, d.buffer, d.index_offset, VK_INDEX_TYPE_UINT32);
    vkCmdDrawIndexed(cmd, d.index_count, 1, 0, 0, 0);
}

void LitPass::draw_opaque(VkCommandBuffer cmd, const std::vector<LitDraw>& draws) {
    for (const LitDraw& d : draws)
        if (!d.blended()) draw(cmd, d, false);
}

void LitPass::draw_blended(VkCommandBuffer cmd, const LitDraw& d) {
    draw(cmd, d, true);
}

void LitPass::shutdown() {
    if (!dev_.device) return;
    graveyard_.release_all();
    for (auto& [key, t] : textures_)
        if (t.image) {
            vkDestroyImageView(dev_.device, t.view, nullptr);
            vkDestroyImage(dev_.device, t.image, nullptr);
            vkFreeMemory(dev_.device, t.memory, nullptr);
        }
    textures_.clear();
    if (white_.image) {
        vkDestroyImageView(dev_.device, white_.view, nullptr);
        vkDestroyImage(dev_.device, white_.image, nullptr);
        vkFreeMemory(dev_.device, white_.memory, nullptr);
    }
    for (auto& [code, s] : samplers_) vkDestroySampler(dev_.device, s, nullptr);
    samplers_.clear();
    sets_.clear();
    for (Buffer& b : frame_data_) destroy(b);
    for (auto& p : pipelines_)
        if (VkPipeline pipeline = p.exchange(VK_NULL_HANDLE))
            vkDestroyPipeline(dev_.device, pipeline, nullptr);
    if (pool_) vkDestroyDescriptorPool(dev_.device, pool_, nullptr);
    if (layout_) vkDestroyPipelineLayout(dev_.device, layout_, nullptr);
    if (material_layout_) vkDestroyDescriptorSetLayout(dev_.device, material_layout_, nullptr);
    if (frame_layout_) vkDestroyDescriptorSetLayout(dev_.device, frame_layout_, nullptr);
    dev_ = Device{};
    ready_ = false;
}

}  // namespace engine::detail
