// The scene's draws inside the frame's render pass: opaque lit meshes first, then outlines,
// screens and blended lit meshes back to front, each outline just before its own mesh.
#include "vulkan_impl.hpp"

#include "engine/mesh.hpp"
#include "engine/transform.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <optional>
#include <vector>

namespace engine {

using namespace detail;

// The lit meshes this frame draws, with their distance from the camera.
std::vector<LitDraw> VulkanRenderer::Impl::lit_draws_of(World& world, const CameraView& camera) {
    std::vector<LitDraw> draws;
    if (!current(white).initialised) return draws;
    auto* mesh_store = world.get_resource<Assets<Mesh>>();
    for (auto [m3, mat, global] : Query<const Mesh3d&, const LitMaterial&, const GlobalTransform&>(world))
        if (GpuMesh* g = mesh_for(m3.mesh, mesh_store))
            draws.push_back(
                {g->buffer.buffer, g->index_offset, g->index_count, global.matrix, &mat,
                 glm::distance(camera.position, global.transform_point((g->min + g->max) * 0.5f))});
    return draws;
}

void VulkanRenderer::Impl::draw_scene(World& world, Frame& f, const CameraView& camera,
                                      const std::vector<LitDraw>& lit_draws) {
    const glm::mat4& view_proj = camera.view_proj;
    const glm::vec3& camera_position = camera.position;
    auto* mesh_store = world.get_resource<Assets<Mesh>>();
    auto draw = [&](const GpuMesh& mesh, const glm::mat4& model, glm::vec4 color, VkDescriptorSet set) {
        PushConstants pc;
        pc.mvp = view_proj * model;
        glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(model)));
        pc.n0 = glm::vec4(normal[0], 0.0f);
        pc.n1 = glm::vec4(normal[1], 0.0f);
        pc.n2 = glm::vec4(normal[2], 0.0f);
        pc.color = color;
        vkCmdBindDescriptorSets(f.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_layout, 0, 1, &set, 0,
                                nullptr);
        vkCmdPushConstants(f.cmd, pipeline_layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT,
                           0, sizeof(pc), &pc);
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
             Query<const Mesh3d&, const GlobalTransform&, const engine::Outline*,
                   const UnlitTexturedMaterial*>(world)) {
            if (!(outline && outline->visible) && !screen) continue;
            GpuMesh* g = mesh_for(m3.mesh, mesh_store);
            if (!g) continue;
            OverlayDraw d{glm::distance(camera_position, global.translation()),
                          g,
                          global.matrix,
                          std::nullopt,
                          std::nullopt,
                          white_set};
            if (outline && outline->visible) d.outline = *outline;
            if (screen) {
                d.tint = screen->tint;
                d.set = set_of(screen->texture);
            }
            overlay.push_back(d);
        }
        for (const LitDraw& d : lit_draws)
            if (d.blended())
                overlay.push_back({d.distance, nullptr, d.model, std::nullopt, std::nullopt, white_set, &d});
        std::stable_sort(overlay.begin(), overlay.end(),
                         [](const OverlayDraw& a, const OverlayDraw& b) { return a.distance > b.distance; });
        const bool depth_written = std::any_of(lit_draws.begin(), lit_draws.end(),
                                               [](const detail::LitDraw& d) { return !d.blended(); });
        VkPipeline outline_pipeline =
            pipelines[depth_written ? OutlinePipeline : OutlineUntestedPipeline].load();
        VkPipeline unlit_pipeline = pipelines[depth_written ? UnlitPipeline : UnlitUntestedPipeline].load();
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
}

}  // namespace engine
