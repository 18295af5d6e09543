#pragma once
// What the screens', outlines' and lit meshes' pipelines share: triangles from one buffer of
// MeshVertex, filled, counter-clockwise front faces, one sample, one colour attachment written
// whole, viewport and scissor set at draw time. Each pass picks its shaders, how many of the
// vertex's attributes it reads, culling, depth and blending.
#include "lit_pass.hpp"

#include <vulkan/vulkan.h>

#include <cstddef>
#include <cstdint>

namespace engine::detail {

struct PipelineSetup {
    VkShaderModule vertex_shader = VK_NULL_HANDLE;
    VkShaderModule fragment_shader = VK_NULL_HANDLE;
    // The first so many of MeshVertex's attributes, in its order (screens read three).
    std::uint32_t attributes = 6;
    VkCullModeFlags cull = VK_CULL_MODE_NONE;
    bool depth_test = true;
    bool depth_write = true;
    // Straight alpha over what is drawn, alpha added as coverage.
    bool blend = false;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkRenderPass render_pass = VK_NULL_HANDLE;
};

// VK_NULL_HANDLE when the device refuses the code.
VkShaderModule make_shader_module(VkDevice device, const std::uint32_t* code, std::size_t bytes);

// The pipeline in `pipeline` (VK_NULL_HANDLE on failure); the device's answer.
VkResult make_pipeline(VkDevice device, VkPipelineCache cache, const PipelineSetup& setup,
                       VkPipeline& pipeline);

}  // namespace engine::detail
