// Buffers, textures and meshes on the device, and the uploads of the images that changed: whole
// images through a staging buffer (or written in place into linear ones), screens' images as
// their changed rows, converted straight into the texture at the size they are seen.
#include "vulkan_impl.hpp"

#include "engine/detail/texture_fit.hpp"

#include "engine/transform.hpp"

#include "base/log.hpp"
#include "base/parallel.hpp"

#include <algorithm>
#include <cstring>

namespace engine {

using namespace detail;

Buffer VulkanRenderer::Impl::make_buffer(VkDeviceSize size, VkBufferUsageFlags usage) const {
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
    mai.memoryTypeIndex = memory_type(
        req.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    vkAllocateMemory(device, &mai, nullptr, &b.memory);
    vkBindBufferMemory(device, b.buffer, b.memory, 0);
    vkMapMemory(device, b.memory, 0, VK_WHOLE_SIZE, 0, &b.mapped);
    return b;
}

void VulkanRenderer::Impl::destroy(Buffer& b) const {
    if (b.buffer) vkDestroyBuffer(device, b.buffer, nullptr);
    if (b.memory) vkFreeMemory(device, b.memory, nullptr);
    b = {};
}

VkImageLayout VulkanRenderer::Impl::sampled_layout() const {
    return linear_textures ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
}

GpuTexture& VulkanRenderer::Impl::current(TextureRing& ring) const {
    return ring.slot[linear_textures ? frame_number % kFramesInFlight : 0];
}

// How textures are made on this device: sampled linear images the host writes into, or
// optimal ones filled by copies.
VkImageCreateInfo VulkanRenderer::Impl::texture_info(std::uint32_t w, std::uint32_t h) const {
    VkImageCreateInfo ici{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    ici.imageType = VK_IMAGE_TYPE_2D;
    ici.format = VK_FORMAT_R8G8B8A8_UNORM;
    ici.extent = {w, h, 1};
    ici.mipLevels = 1;
    ici.arrayLayers = 1;
    ici.samples = VK_SAMPLE_COUNT_1_BIT;
    ici.tiling = linear_textures ? VK_IMAGE_TILING_LINEAR : VK_IMAGE_TILING_OPTIMAL;
    ici.usage = VK_IMAGE_USAGE_SAMPLED_BIT |
                (linear_textures ? 0u : static_cast<VkImageUsageFlags>(VK_IMAGE_USAGE_TRANSFER_DST_BIT));
    ici.initialLayout = linear_textures ? VK_IMAGE_LAYOUT_PREINITIALIZED : VK_IMAGE_LAYOUT_UNDEFINED;
    return ici;
}

// The largest texture the device makes as `texture_info` describes it; making a larger one is
// undefined (lavapipe takes it without a word).
glm::uvec2 VulkanRenderer::Impl::largest_texture() {
    if (largest_texture_size) return *largest_texture_size;
    VkPhysicalDeviceProperties props;
    vkGetPhysicalDeviceProperties(physical, &props);
    glm::uvec2 largest(props.limits.maxImageDimension2D);
    const VkImageCreateInfo info = texture_info(1, 1);
    VkImageFormatProperties limits{};
    if (vkGetPhysicalDeviceImageFormatProperties(physical, info.format, info.imageType, info.tiling,
                                                 info.usage, info.flags, &limits) == VK_SUCCESS)
        largest = glm::min(largest, glm::uvec2(limits.maxExtent.width, limits.maxExtent.height));
    largest_texture_size = largest;
    return largest;
}

// False (and `t` empty) when the device has no room for it: the texture is then not drawn.
bool VulkanRenderer::Impl::make_texture(GpuTexture& t, std::uint32_t w, std::uint32_t h) {
    t.width = w;
    t.height = h;
    t.initialised = false;
    t.generation = 0;
    const VkImageCreateInfo ici = texture_info(w, h);
    if (vkCreateImage(device, &ici, nullptr, &t.image) != VK_SUCCESS) {
        base::log::error(kTarget, "cannot make a {}x{} texture", w, h);
        t = GpuTexture{};
        return false;
    }
    VkMemoryRequirements req;
    vkGetImageMemoryRequirements(device, t.image, &req);
    VkMemoryAllocateInfo mai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    mai.allocationSize = req.size;
    mai.memoryTypeIndex =
        memory_type(req.memoryTypeBits, linear_textures ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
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

void VulkanRenderer::Impl::bury(TextureRing& ring) {
    for (GpuTexture& t : ring.slot)
        if (t.image) bury(t);
    ring = TextureRing{};
}

void VulkanRenderer::Impl::bury(GpuTexture t) {
    graveyard.bury(frame_number + kFramesInFlight, [this, t] {
        if (t.set) vkFreeDescriptorSets(device, descriptor_pool, 1, &t.set);
        vkDestroyImageView(device, t.view, nullptr);
        vkDestroyImage(device, t.image, nullptr);
        vkFreeMemory(device, t.memory, nullptr);
    });
}

void VulkanRenderer::Impl::bury(Buffer b) {
    graveyard.bury(frame_number + kFramesInFlight, [this, b]() mutable { destroy(b); });
}

// Copies the image's pixels into this frame's staging buffer and records the upload.
void VulkanRenderer::Impl::upload(Frame& f, GpuTexture& t, const Image& image) {
    if (image.width == 0 || image.height == 0 ||
        image.rgba.size() < std::size_t{image.width} * image.height * 4)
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
void VulkanRenderer::Impl::record_staged_copy(Frame& f, GpuTexture& t, VkDeviceSize offset,
                                              std::uint32_t first, std::uint32_t rows, bool whole) {
    VkImageMemoryBarrier to_dst{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    to_dst.srcAccessMask = t.initialised ? VK_ACCESS_SHADER_READ_BIT : 0;
    to_dst.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    to_dst.oldLayout =
        whole || !t.initialised ? VK_IMAGE_LAYOUT_UNDEFINED : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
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
    vkCmdPipelineBarrier(f.cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &to_read);
    t.initialised = true;
}

// A linear image the host writes into, made readable by shaders once, before its first use.
void VulkanRenderer::Impl::make_linear_readable(Frame& f, GpuTexture& t) {
    if (t.initialised) return;
    VkImageMemoryBarrier b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    b.srcAccessMask = VK_ACCESS_HOST_WRITE_BIT;
    b.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    b.oldLayout = VK_IMAGE_LAYOUT_PREINITIALIZED;
    b.newLayout = VK_IMAGE_LAYOUT_GENERAL;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = t.image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(f.cmd, VK_PIPELINE_STAGE_HOST_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &b);
    t.initialised = true;
}

// The frame that last read this image is done (its fence was waited for): write in place.
void VulkanRenderer::Impl::write_linear(Frame& f, GpuTexture& t, const Image& image) {
    copies.push_back({static_cast<std::uint8_t*>(t.mapped), image.rgba.data(), t.row_pitch,
                      std::size_t{image.width} * 4, image.height});
    make_linear_readable(f, t);
    t.generation = image.generation;
}

// Screen frames are large: their copies run in bands on several threads at once.
void VulkanRenderer::Impl::run_copies() {
    std::vector<Copy> bands;
    std::size_t bytes = 0;
    for (const Copy& c : copies) bytes += c.row * c.rows;
    constexpr std::size_t kBand = 4u << 20;
    for (const Copy& c : copies) {
        std::uint32_t per =
            std::max<std::uint32_t>(1, static_cast<std::uint32_t>(kBand / std::max<std::size_t>(c.row, 1)));
        for (std::uint32_t y = 0; y < c.rows; y += per)
            bands.push_back(
                {c.dst + y * c.dst_pitch, c.src + y * c.row, c.dst_pitch, c.row, std::min(per, c.rows - y)});
    }
    copies.clear();
    auto copy = [](const Copy& c) {
        if (c.dst_pitch == c.row) {
            std::memcpy(c.dst, c.src, c.row * c.rows);
            return;
        }
        for (std::uint32_t y = 0; y < c.rows; ++y)
            std::memcpy(c.dst + y * c.dst_pitch, c.src + y * c.row, c.row);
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

void VulkanRenderer::Impl::reserve_staging(Frame& f, VkDeviceSize bytes) {
    f.staging_used = 0;
    if (f.staging.size >= bytes) return;
    destroy(f.staging);  // this frame's fence was waited for: nothing on the GPU reads it
    f.staging = make_buffer(std::max<VkDeviceSize>(bytes, 1 << 20), VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
}

// Frame `frame_number` reuses the frame struct of two frames ago, whose fence was just waited
// for; the frame before may be done too (a software device's present waits for its drawing).
void VulkanRenderer::Impl::note_done_frames() {
    if (frame_number + 1 >= kFramesInFlight)
        frames_done = std::max(frames_done, frame_number + 1 - kFramesInFlight);
    if (frame_number >= 1 &&
        vkGetFenceStatus(device, frames[(frame_number - 1) % kFramesInFlight].fence) == VK_SUCCESS)
        frames_done = std::max(frames_done, frame_number);
}

bool VulkanRenderer::Impl::slot_free(const StreamSlot& s) const {
    return s.drawn <= frames_done;
}

bool VulkanRenderer::Impl::is_stream(const Image& image) {
    return image.fit_to_view || image.lent.has_value();
}

// The slot that takes the image's newest pixels this frame and the rows it lacks; none when
// the shown slot holds them already.
std::optional<VulkanRenderer::Impl::StreamWrite> VulkanRenderer::Impl::plan_stream(Stream& stream,
                                                                                   const Image& image,
                                                                                   unsigned shift) {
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
    if (target < 0) {
        redraw = true;  // the rows wait for the next frame
        return std::nullopt;
    }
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
VkDeviceSize VulkanRenderer::Impl::plan_streams(World& world, const glm::mat4& view_proj,
                                                const Assets<Image>* image_store,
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
        // Never larger than the device takes: a very wide virtual display is shown at the largest
        // halving that fits, said once.
        const glm::uvec2 source{image.width, image.height}, largest = largest_texture();
        const unsigned least = detail::shift_within(source, largest);
        if (least > 0 && !stream.told_too_large) {
            stream.told_too_large = true;
            base::log::warn(
                kTarget,
                "a {}x{} screen is larger than this device's largest texture ({}x{}); shown at {}x{} at most",
                image.width, image.height, largest.x, largest.y, detail::reduced_size(image.width, least),
                detail::reduced_size(image.height, least));
        }
        // A new screen takes the size it needs; later ones move by the margin of fit_shift.
        const unsigned from = stream.shown >= 0 ? stream.shift : kMaxShift;
        stream.shift =
            std::max(least, image.fit_to_view ? detail::fit_shift(source, need, from, kMaxShift) : 0u);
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
void VulkanRenderer::Impl::write_streams(Frame& f) {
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
VkDescriptorSet VulkanRenderer::Impl::stream_set(std::uint64_t id) {
    auto it = streams.find(id);
    if (it == streams.end() || it->second.shown < 0) return VK_NULL_HANDLE;
    StreamSlot& slot = it->second.slot[static_cast<std::size_t>(it->second.shown)];
    if (!slot.texture.initialised || !slot.texture.set) return VK_NULL_HANDLE;
    slot.drawn = frame_number + 1;
    return slot.texture.set;
}

// The mesh's GPU copy, built again when the asset was written over under the same handle.
GpuMesh* VulkanRenderer::Impl::mesh_for(Handle<Mesh> h, const Assets<Mesh>* store) {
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
    VkDeviceSize vbytes = vertices.size() * sizeof(Vertex),
                 ibytes = m->indices.size() * sizeof(std::uint32_t);
    g.buffer =
        make_buffer(vbytes + ibytes, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
    std::memcpy(g.buffer.mapped, vertices.data(), vbytes);
    std::memcpy(static_cast<std::uint8_t*>(g.buffer.mapped) + vbytes, m->indices.data(), ibytes);
    g.index_offset = vbytes;
    g.index_count = static_cast<std::uint32_t>(m->indices.size());
    g.revision = revision;
    return &meshes.emplace(h.id, g).first->second;
}

// Destroys what the frames done with it left behind: everything, once the device has done the
// last frame it was given (frames that are not drawn never get there by their count).
void VulkanRenderer::Impl::bury_done() {
    if (frame_number >= 1 &&
        vkGetFenceStatus(device, frames[(frame_number - 1) % kFramesInFlight].fence) == VK_SUCCESS) {
        graveyard.release_all();
        lit.release_buried();
    } else {
        graveyard.release_due(frame_number);
    }
}

// Uploads of the images that changed; screens' textures sized by where the camera sees them now.
void VulkanRenderer::Impl::write_textures(World& world, Frame& f) {
    note_done_frames();
    auto* images_store = world.get_resource<Assets<Image>>();
    auto* mesh_store = world.get_resource<Assets<Mesh>>();
    std::vector<std::pair<GpuTexture*, const Image*>> changed;
    if (current(white).generation != white_image.generation)
        changed.emplace_back(&current(white), &white_image);
    auto need_texture = [&](Handle<Image> h) {
        const Image* image = images_store ? images_store->get(h) : nullptr;
        if (!image || is_stream(*image)) return;
        GpuTexture& t = current(textures[h.id]);
        if (t.generation != image->generation &&
            std::none_of(changed.begin(), changed.end(), [&](auto& c) { return c.first == &t; }))
            changed.emplace_back(&t, image);
    };
    for (const UnlitTexturedMaterial& m : Query<const UnlitTexturedMaterial&, With<Mesh3d>>(world))
        need_texture(m.texture);
    VkDeviceSize staging_bytes = plan_streams(world, camera_view(world).view_proj, images_store, mesh_store);
    if (!linear_textures)
        for (auto& [t, image] : changed) staging_bytes += VkDeviceSize{image->width} * image->height * 4 + 16;
    reserve_staging(f, staging_bytes);
    for (auto& [t, image] : changed) upload(f, *t, *image);
    run_copies();
    write_streams(f);
}

// Textures and meshes whose asset is gone.
void VulkanRenderer::Impl::drop_gone_assets(World& world) {
    auto* images_store = world.get_resource<Assets<Image>>();
    auto* mesh_store = world.get_resource<Assets<Mesh>>();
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
    for (auto it = meshes.begin(); it != meshes.end();) {
        if (!mesh_store || !mesh_store->contains(Handle<Mesh>{it->first})) {
            bury(it->second.buffer);
            it = meshes.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace engine
