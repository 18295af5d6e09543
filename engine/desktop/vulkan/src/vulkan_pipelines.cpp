// The outline and screen pipelines, compiled on a worker thread with the lit pass's, each counted
// off as it is ready.
#include "vulkan_impl.hpp"

#include "pipeline_setup.hpp"

#include "base/log.hpp"

namespace engine {

using namespace detail;

namespace {

constexpr std::uint32_t kMeshVert[] =
#include "mesh.vert.inc"
    ;
constexpr std::uint32_t kUnlitFrag[] =
#include "unlit.frag.inc"
    ;
constexpr std::uint32_t kSolidFrag[] =
#include "solid.frag.inc"
    ;

}  // namespace

// The worker: one pipeline after another, each counted off as it is ready.
void VulkanRenderer::Impl::compile_pipelines() {
    VkShaderModule vert = make_shader_module(device, kMeshVert, sizeof(kMeshVert));
    VkShaderModule frags[kTestedPipelines] = {make_shader_module(device, kSolidFrag, sizeof(kSolidFrag)),
                                              make_shader_module(device, kUnlitFrag, sizeof(kUnlitFrag))};
    for (std::uint8_t kind = 0; kind < kPipelineCount; ++kind) {
        PipelineSetup setup;
        setup.vertex_shader = vert;
        setup.fragment_shader = frags[kind % kTestedPipelines];
        setup.attributes = 3;
        setup.cull = VK_CULL_MODE_NONE;  // screens are seen from both sides
        setup.depth_test = kind < kTestedPipelines;
        // An outline lies under its screen: it never hides what is drawn after it.
        setup.depth_write = false;
        setup.layout = pipeline_layout;
        setup.render_pass = render_pass;
        VkPipeline p = VK_NULL_HANDLE;
        // The cache is only used here, on this thread.
        if (VkResult r = make_pipeline(device, vk_cache, setup, p); r != VK_SUCCESS)
            base::log::error(kTarget, "pipeline {} failed to compile ({})", kind, static_cast<int>(r));
        pipelines[kind].store(p);
        waiting.fetch_sub(1);
    }
    vkDestroyShaderModule(device, vert, nullptr);
    for (VkShaderModule m : frags) vkDestroyShaderModule(device, m, nullptr);
    lit.compile(vk_cache, [this] { waiting.fetch_sub(1); });
}

}  // namespace engine
