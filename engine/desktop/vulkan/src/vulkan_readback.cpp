// The read-back of a presented frame (screenshots): the swapchain image copied into a host buffer
// after the render pass, its B, G, R, A turned into R, G, B, A once the frame is done.
#include "vulkan_impl.hpp"

#include <cstdio>

namespace engine {

using namespace detail;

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
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    bool ok = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
    return std::fclose(f) == 0 && ok;
}

void VulkanRenderer::Impl::record_readback(VkCommandBuffer cmd, VkImage image) {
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
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                         0, 0, nullptr, 0, nullptr, 1, &b);
    VkBufferImageCopy copy{};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {extent.width, extent.height, 1};
    vkCmdCopyImageToBuffer(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback.buffer, 1, &copy);
    VkImageMemoryBarrier back = b;
    back.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    back.dstAccessMask = 0;
    back.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    back.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &back);
    readback_extent = extent;
}

void VulkanRenderer::Impl::finish_readback() {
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

}  // namespace engine
