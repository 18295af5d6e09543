#include "skydeck/scene_plugins/screens/highlight.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "engine/mesh.hpp"
#include "engine/picking.hpp"
#include "engine/query.hpp"
#include "skydeck/data/app_state.hpp"
#include "skydeck/data/video_renderer_info.hpp"

namespace skydeck::screens {
namespace {

// The outline is drawn a hair in front of its screen, so that it is drawn after it.
constexpr float kInFront = 0.002f;

// As the screen's mesh counts its columns: truncated toward zero, negative and NaN giving 0.
std::uint32_t truncated_count(float product) {
    if (!(product > 0.0f)) return 0;
    if (product >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(product);
}

struct OutlineHandles {
    engine::Handle<engine::Mesh> mesh;
    engine::Handle<engine::Image> image;
};

// One flat quad from `a` to `b`, `half` to either side.
void add_band(engine::Mesh& mesh, glm::vec3 a, glm::vec3 b, glm::vec3 half) {
    const auto base = static_cast<std::uint32_t>(mesh.positions.size());
    for (glm::vec3 p : {a - half, a + half, b - half, b + half}) {
        mesh.positions.push_back(p);
        mesh.normals.emplace_back(0.0f, 0.0f, -1.0f);
        mesh.uvs.emplace_back(0.5f, 0.5f);
    }
    mesh.indices.insert(mesh.indices.end(), {base, base + 2, base + 1, base + 1, base + 2, base + 3});
}

// The outline's lines as thin bands in the screen's own space: the top and bottom edges
// widened up and down, the sides widened along the curve.
engine::Mesh outline_mesh(float width, float height, float curvature, float thickness) {
    const OutlinePoints edge = outline_points(width, height, curvature, engine::Transform{});
    engine::Mesh mesh;
    const glm::vec3 vertical{0.0f, thickness / 2.0f, 0.0f};
    for (std::size_t k = 1; k < edge.top.size(); ++k) {
        add_band(mesh, edge.top[k - 1], edge.top[k], vertical);
        add_band(mesh, edge.bottom[k - 1], edge.bottom[k], vertical);
    }
    const std::size_t last = edge.top.size() - 1;
    const auto side = [&](std::size_t k, std::size_t towards) {
        glm::vec3 along = edge.top[towards] - edge.top[k];
        const float length = glm::length(along);
        along = length > 0.0f ? along / length : glm::vec3(1.0f, 0.0f, 0.0f);
        add_band(mesh, edge.bottom[k] - vertical, edge.top[k] + vertical, along * (thickness / 2.0f));
    };
    side(0, 1);
    side(last, last - 1);
    return mesh;
}

std::optional<engine::Entity> selected_screen(engine::World& world) {
    const auto* state = world.get_resource<data::AppState>();
    if (!state || !state->selected_display) return std::nullopt;
    const engine::Entity e = *state->selected_display;
    if (!world.is_alive(e) || !world.has<data::VideoRendererInfo>(e) || !world.has<engine::Transform>(e))
        return std::nullopt;
    return e;
}

}  // namespace

OutlinePoints outline_points(float width, float height, float curvature, const engine::Transform& placement) {
    const float c = std::clamp(curvature, 0.0f, 1.0f);
    const float angle = 3.1415927f * c;
    const std::uint32_t columns = std::clamp(truncated_count(std::max(c, 0.1f) * (width * 10.0f)), 4u, 64u);
    const bool flat = std::fabs(angle) < std::numeric_limits<float>::epsilon();
    const float radius = flat ? 0.0f : width / angle;
    OutlinePoints out;
    out.top.reserve(columns + 1);
    out.bottom.reserve(columns + 1);
    for (std::uint32_t k = 0; k <= columns; ++k) {
        const float u = static_cast<float>(k) / static_cast<float>(columns);
        float x = (u - 0.5f) * width, z = 0.0f;
        if (!flat) {
            const float t = (u - 0.5f) * angle;
            x = radius * std::sin(t);
            z = -radius * (1.0f - std::cos(t));
        }
        out.top.push_back(placement.transform_point({x, height / 2.0f, z}));
        out.bottom.push_back(placement.transform_point({x, -height / 2.0f, z}));
    }
    return out;
}

void highlight_frame(engine::World& world) {
    std::optional<engine::Entity> outline;
    for (auto [e, marker] : engine::Query<engine::Entity, const SelectionOutline&>(world)) outline = e;
    auto* meshes = world.get_resource<engine::Assets<engine::Mesh>>();
    auto* images = world.get_resource<engine::Assets<engine::Image>>();
    const std::optional<engine::Entity> screen = selected_screen(world);

    if (!screen || !meshes || !images) {
        if (outline) {
            if (const auto* handles = world.get<OutlineHandles>(*outline); handles && meshes && images) {
                meshes->remove(handles->mesh);
                images->remove(handles->image);
            }
            world.despawn(*outline);
        }
        return;
    }
    const data::VideoRendererInfo info = world.component<data::VideoRendererInfo>(*screen);
    const engine::Transform placement = world.component<engine::Transform>(*screen);
    const float scale = std::max(placement.scale.x, placement.scale.y);
    const float thickness = scale > 0.0f ? kOutlineThickness / scale : kOutlineThickness;
    const SelectionOutline wanted{info.world_width, info.world_height, info.curvature, thickness};

    if (!outline) {
        OutlineHandles handles{
            meshes->add(outline_mesh(info.world_width, info.world_height, info.curvature, thickness)),
            images->add(engine::Image::filled(1, 1, kOutlineColor))};
        outline =
            world.spawn(wanted, engine::Mesh3d{handles.mesh}, engine::UnlitTexturedMaterial{handles.image},
                        engine::Pickable{false}, handles, engine::Transform{});
    }
    auto& shape = world.component<SelectionOutline>(*outline);
    const auto& handles = world.component<OutlineHandles>(*outline);
    if (shape != wanted || !meshes->contains(handles.mesh)) {
        meshes->insert(handles.mesh,
                       outline_mesh(info.world_width, info.world_height, info.curvature, thickness));
        shape = wanted;
    }
    engine::Transform drawn = placement;
    drawn.translation += glm::normalize(placement.rotation * glm::vec3(0.0f, 0.0f, -1.0f)) * kInFront;
    if (auto& current = world.component<engine::Transform>(*outline); current != drawn) current = drawn;
}

}  // namespace skydeck::screens
