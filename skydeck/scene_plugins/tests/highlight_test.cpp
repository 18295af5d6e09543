#include "skydeck/scene_plugins/screens/highlight.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/mesh.hpp"
#include "engine/picking.hpp"
#include "engine/query.hpp"
#include "skydeck/data/app_state.hpp"
#include "skydeck/data/video_renderer_info.hpp"
#include "skydeck/scene_plugins/screens/rendering_window_manager.hpp"

namespace skydeck::screens {
namespace {

constexpr float kPi = 3.1415927f;

TEST(OutlinePoints, FlatScreenIsARectangleOfItsSize) {
    auto points = outline_points(6.0f, 3.375f, 0.0f, engine::Transform{});
    ASSERT_EQ(points.top.size(), 7u);  // the mesh's 6 columns
    ASSERT_EQ(points.bottom.size(), 7u);
    for (std::size_t k = 0; k < 7; ++k) {
        EXPECT_FLOAT_EQ(points.top[k].x, -3.0f + static_cast<float>(k));
        EXPECT_FLOAT_EQ(points.top[k].y, 1.6875f);
        EXPECT_FLOAT_EQ(points.bottom[k].y, -1.6875f);
        EXPECT_EQ(points.top[k].z, 0.0f);
        EXPECT_EQ(points.top[k].x, points.bottom[k].x);
    }
}

TEST(OutlinePoints, FullCurvatureEdgesAreHalfCircles) {
    const float radius = 6.0f / kPi;
    for (float curvature : {1.0f, 1.5f}) {
        auto points = outline_points(6.0f, 3.375f, curvature, engine::Transform{});
        ASSERT_EQ(points.top.size(), 61u);
        for (const glm::vec3& p : points.top) EXPECT_NEAR(std::hypot(p.x, p.z + radius), radius, 1e-4f);
        EXPECT_NEAR(points.top.front().x, -radius, 1e-4f);
        EXPECT_NEAR(points.top.front().z, -radius, 1e-4f);
        EXPECT_NEAR(points.top.back().x, radius, 1e-4f);
        EXPECT_NEAR(points.top[30].z, 0.0f, 1e-6f);
    }
}

TEST(OutlinePoints, FollowTheScreensPlacement) {
    engine::Transform placement;
    placement.translation = {6.1f, -3.425f, -2.0f};
    placement.rotation = kScreenRotation;
    placement.scale = {2.0f, 1.0f, 1.0f};
    auto points = outline_points(6.0f, 3.375f, 0.5f, placement);
    auto local = outline_points(6.0f, 3.375f, 0.5f, engine::Transform{});
    ASSERT_EQ(points.top.size(), local.top.size());
    for (std::size_t k = 0; k < local.top.size(); ++k) {
        const glm::vec3 expected =
            placement.translation + placement.rotation * (placement.scale * local.top[k]);
        EXPECT_NEAR(glm::distance(points.top[k], expected), 0.0f, 1e-5f);
    }
    // The half turn puts the top edge of the mesh (+h/2) at the bottom in the world.
    EXPECT_NEAR(points.top.front().y, -3.425f - 1.6875f, 1e-5f);
}

class HighlightTest : public testing::Test {
  protected:
    HighlightTest() {
        world.insert_resource(engine::Assets<engine::Mesh>{});
        world.insert_resource(engine::Assets<engine::Image>{});
        world.insert_resource(data::AppState{});
        data::VideoRendererInfo info;
        info.world_width = 6.0f;
        info.world_height = 3.375f;
        engine::Transform at;
        at.translation = {6.2f, 0.0f, 0.0f};
        at.rotation = kScreenRotation;
        screen = world.spawn(info, at);
    }

    std::optional<engine::Entity> outline() {
        std::optional<engine::Entity> found;
        for (auto [e, marker] : engine::Query<engine::Entity, const SelectionOutline&>(world)) found = e;
        return found;
    }
    void select(std::optional<engine::Entity> e) { world.resource<data::AppState>().selected_display = e; }

    engine::World world;
    engine::Entity screen;
};

TEST_F(HighlightTest, NothingSelectedDrawsNothing) {
    highlight_frame(world);
    EXPECT_FALSE(outline().has_value());
    select(world.spawn(engine::Transform{}));  // not a screen
    highlight_frame(world);
    EXPECT_FALSE(outline().has_value());
}

TEST_F(HighlightTest, SelectedScreenIsOutlinedOnItsEdges) {
    select(screen);
    highlight_frame(world);
    auto e = outline();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(world.component<engine::Pickable>(*e).enabled, false);
    const auto& images = world.resource<engine::Assets<engine::Image>>();
    const engine::Image& colour = images.at(world.component<engine::UnlitTexturedMaterial>(*e).texture);
    EXPECT_EQ(colour.rgba, (std::vector<std::uint8_t>{0, 128, 0, 255}));

    // Every vertex of the drawn lines lies within half a line's width of the screen's outline.
    const engine::Transform& drawn = world.component<engine::Transform>(*e);
    EXPECT_NEAR(glm::distance(drawn.translation, glm::vec3(6.2f, 0.0f, 0.0f)), 0.0f, 0.01f);
    const engine::Mesh& mesh =
        world.resource<engine::Assets<engine::Mesh>>().at(world.component<engine::Mesh3d>(*e).mesh);
    ASSERT_FALSE(mesh.indices.empty());
    for (const glm::vec3& p : mesh.positions) {
        const bool on_edge = std::fabs(std::fabs(p.y) - 1.6875f) <= kOutlineThickness / 2.0f + 1e-5f ||
                             std::fabs(std::fabs(p.x) - 3.0f) <= kOutlineThickness / 2.0f + 1e-5f;
        EXPECT_TRUE(on_edge) << p.x << ", " << p.y;
        EXPECT_LE(std::fabs(p.x), 3.0f + kOutlineThickness / 2.0f + 1e-5f);
        EXPECT_LE(std::fabs(p.y), 1.6875f + kOutlineThickness / 2.0f + 1e-5f);
    }
}

TEST_F(HighlightTest, FollowsTheScreenAsItChanges) {
    select(screen);
    highlight_frame(world);
    const auto e = *outline();
    const auto mesh = world.component<engine::Mesh3d>(e).mesh;
    auto& meshes = world.resource<engine::Assets<engine::Mesh>>();
    const auto revision = meshes.revision(mesh);
    highlight_frame(world);
    EXPECT_EQ(meshes.revision(mesh), revision);  // unchanged screen: the lines are not rebuilt

    world.component<data::VideoRendererInfo>(screen).curvature = 1.0f;
    world.component<engine::Transform>(screen).translation = {0.0f, 2.0f, -1.0f};
    highlight_frame(world);
    EXPECT_GT(meshes.revision(mesh), revision);
    EXPECT_EQ(outline(), std::optional<engine::Entity>(e));
    EXPECT_NEAR(world.component<engine::Transform>(e).translation.y, 2.0f, 1e-5f);
    float deepest = 0.0f;
    for (const glm::vec3& p : meshes.at(mesh).positions) deepest = std::min(deepest, p.z);
    EXPECT_NEAR(deepest, -6.0f / kPi, kOutlineThickness);  // the curve's sides

    // A screen scaled up keeps lines of the same width in the world.
    const auto before = meshes.revision(mesh);
    world.component<engine::Transform>(screen).scale = glm::vec3(2.0f);
    highlight_frame(world);
    EXPECT_GT(meshes.revision(mesh), before);
    EXPECT_EQ(world.component<SelectionOutline>(e).thickness, kOutlineThickness / 2.0f);
}

TEST_F(HighlightTest, RemovedScreenLosesItsOutline) {
    select(screen);
    highlight_frame(world);
    ASSERT_TRUE(outline().has_value());
    world.despawn(screen);
    highlight_frame(world);
    EXPECT_FALSE(outline().has_value());
    EXPECT_EQ(world.resource<engine::Assets<engine::Mesh>>().len(), 0u);
    EXPECT_EQ(world.resource<engine::Assets<engine::Image>>().len(), 0u);
}

}  // namespace
}  // namespace skydeck::screens
