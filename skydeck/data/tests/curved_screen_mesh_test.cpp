#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "skydeck/data/video_renderer_info.hpp"

namespace {

using skydeck::data::create_curved_screen_mesh;

struct GridCase {
    float width, height, curvature;
    std::uint32_t columns, rows;
};

// Printed by its values: the test's name is then the same in every run.
void PrintTo(const GridCase& c, std::ostream* out) {
    *out << c.width << 'x' << c.height << "_curvature_" << c.curvature;
}

class CurvedScreenGrid : public ::testing::TestWithParam<GridCase> {};

TEST_P(CurvedScreenGrid, ColumnAndRowCounts) {
    const GridCase& c = GetParam();
    engine::Mesh m = create_curved_screen_mesh(c.width, c.height, c.curvature);
    EXPECT_EQ(m.positions.size(), std::size_t{c.rows + 1} * (c.columns + 1));
    EXPECT_EQ(m.normals.size(), m.positions.size());
    EXPECT_EQ(m.uvs.size(), m.positions.size());
    EXPECT_EQ(m.indices.size(), std::size_t{6} * c.rows * c.columns);
    for (std::uint32_t i : m.indices) ASSERT_LT(i, m.positions.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, CurvedScreenGrid,
                         ::testing::Values(GridCase{6.0f, 3.375f, 0.0f, 6, 33},   // flat keeps the 0.1 floor
                                           GridCase{6.0f, 3.375f, 1.0f, 60, 33},  // half a cylinder
                                           GridCase{0.2f, 1.0f, 0.5f, 4, 10},     // 1 column, raised to 4
                                           GridCase{20.0f, 1.0f, 1.0f, 64, 10},   // 200, cut to 64
                                           GridCase{6.0f, 0.05f, 0.0f, 6, 1},     // 0 rows, raised to 1
                                           GridCase{-3.0f, -1.0f, 0.5f, 4, 1},    // negative sizes count 0
                                           // An absurd height (from a hand-edited field of view)
                                           // still gives a mesh that fits in memory.
                                           GridCase{6.0f, 1.0e9f, 0.0f, 6, 1024}));

TEST(CurvedScreenMesh, FlatIsARectangleFacingMinusZWithUvZeroAtItsLowCorner) {
    engine::Mesh m = create_curved_screen_mesh(6.0f, 3.0f, 0.0f);
    for (std::size_t i = 0; i < m.positions.size(); ++i) {
        EXPECT_EQ(m.positions[i].z, 0.0f);
        EXPECT_EQ(m.normals[i], glm::vec3(0.0f, 0.0f, -1.0f));
    }
    EXPECT_EQ(m.positions.front(), glm::vec3(-3.0f, -1.5f, 0.0f));
    EXPECT_EQ(m.uvs.front(), glm::vec2(0.0f, 0.0f));
    EXPECT_EQ(m.positions.back(), glm::vec3(3.0f, 1.5f, 0.0f));
    EXPECT_EQ(m.uvs.back(), glm::vec2(1.0f, 1.0f));
    // Counter-clockwise seen from -z: the first triangle's normal points to -z.
    glm::vec3 a = m.positions[m.indices[0]], b = m.positions[m.indices[1]], c = m.positions[m.indices[2]];
    EXPECT_LT(glm::cross(b - a, c - a).z, 0.0f);
}

TEST(CurvedScreenMesh, HalfCylinderOfRadiusWidthOverPiAndClampedCurvatures) {
    const float width = 6.0f, radius = width / 3.1415927f;
    engine::Mesh m = create_curved_screen_mesh(width, 2.0f, 1.0f);
    const std::uint32_t columns = 60;
    // Centre column at z = 0, the side edges a radius behind it, toward -z and at +-radius.
    EXPECT_NEAR(m.positions[columns / 2].x, 0.0f, 1e-6f);
    EXPECT_NEAR(m.positions[columns / 2].z, 0.0f, 1e-6f);
    EXPECT_NEAR(m.positions[0].x, -radius, 1e-5f);
    EXPECT_NEAR(m.positions[0].z, -radius, 1e-5f);
    EXPECT_NEAR(m.positions[columns].x, radius, 1e-5f);
    EXPECT_NEAR(m.normals[0].x, -1.0f, 1e-6f);
    for (const glm::vec3& n : m.normals) EXPECT_NEAR(glm::length(n), 1.0f, 1e-6f);

    engine::Mesh over = create_curved_screen_mesh(width, 2.0f, 1.5f);
    EXPECT_EQ(over.positions, m.positions);
    EXPECT_EQ(over.indices, m.indices);
    engine::Mesh under = create_curved_screen_mesh(width, 2.0f, -0.2f);
    EXPECT_EQ(under.positions, create_curved_screen_mesh(width, 2.0f, 0.0f).positions);
}

}  // namespace
