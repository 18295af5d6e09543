#include "skydeck/scene_plugins/screens/layouts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "records/testing/rendering_window.hpp"

namespace skydeck::screens {
namespace {

using records::RenderingWindow;

RenderingWindow window(std::uint32_t id, std::uint32_t width = 1920, std::uint32_t height = 1080) {
    return records::samples::window(id).sized(width, height);
}

std::vector<RenderingWindow> windows(std::size_t n) {
    std::vector<RenderingWindow> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(window(static_cast<std::uint32_t>(i + 1)));
    return out;
}

// The direction a screen's picture faces: its mesh's front is its own -z.
glm::vec3 facing(const engine::Transform& t) {
    return t.rotation * glm::vec3(0.0f, 0.0f, -1.0f);
}

void expect_near(glm::vec3 actual, glm::vec3 expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

struct GridCase {
    const char* name;
    std::size_t windows;
    std::int32_t columns;
    std::vector<glm::vec3> translations;
    std::vector<float> yaw_degrees;  // of the front about y, 0 = toward +z
};

// Printed as its name: the test's name is then the same in every run.
void PrintTo(const GridCase& c, std::ostream* out) {
    *out << c.name;
}

class GridTest : public testing::TestWithParam<GridCase> {};

TEST_P(GridTest, PlacesEachWindow) {
    const GridCase& c = GetParam();
    auto placed = grid_transforms(windows(c.windows), c.columns, 45.0f);
    ASSERT_EQ(placed.size(), c.translations.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
        expect_near(placed[i].translation, c.translations[i], "translation");
        const float yaw = c.yaw_degrees[i] * 3.1415927f / 180.0f;
        expect_near(facing(placed[i]), {-std::sin(yaw), 0.0f, std::cos(yaw)}, "facing");
        // The picture stays upright: the screen's own y points down the world (the half turn).
        expect_near(placed[i].rotation * glm::vec3(0.0f, 1.0f, 0.0f), {0.0f, -1.0f, 0.0f}, "upright");
        EXPECT_EQ(placed[i].scale, glm::vec3(1.0f));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Grids, GridTest,
    testing::Values(
        GridCase{"TwoByTwoIsFlat",
                 4,
                 2,
                 {{0, 0, 0}, {6.1f, 0, 0}, {0, -3.425f, 0}, {6.1f, -3.425f, 0}},
                 {0, 0, 0, 0}},
        GridCase{"OneRowOfThreeIsAnArc",
                 3,
                 3,
                 {{1.5f, 0, 0.05f}, {6.1f, 0, -2.5f}, {10.7f, 0, 0.05f}},
                 {-60, 0, 60}},
        GridCase{"MoreColumnsThanWindowsIsOneRow", 2, 5, {{0, 0, 0}, {6.1f, 0, 0}}, {0, 0}},
        // One column of three rows: not flat, so it moves back, unturned.
        GridCase{
            "TallColumnMovesBack", 3, 1, {{0, 0, -2.5f}, {0, -3.425f, -2.5f}, {0, -6.85f, -2.5f}}, {0, 0, 0}},
        // Two columns and three rows: the columns keep facing forward at their own depth.
        GridCase{"TwoColumnsThreeRows",
                 5,
                 2,
                 {{0, 0, 0}, {6.1f, 0, 0}, {0, -3.425f, 0}, {6.1f, -3.425f, 0}, {0, -6.85f, 0}},
                 {0, 0, 0, 0, 0}},
        // Five columns: the middle one deepest, the inner ones half way, turned by half the yaw.
        GridCase{"FiveColumns",
                 5,
                 5,
                 {{1.5f, 0, 0.05f},
                  {6.1f + 6.0f * (1.0f - 0.8660254f) / 2.0f, 0, -1.25f + 0.1f * (1.0f - 0.8660254f)},
                  {12.2f, 0, -2.5f},
                  {18.3f - 6.0f * (1.0f - 0.8660254f) / 2.0f, 0, -1.25f + 0.1f * (1.0f - 0.8660254f)},
                  {22.9f, 0, 0.05f}},
                 {-60, -30, 0, 30, 60}}),
    [](const testing::TestParamInfo<GridCase>& p) { return std::string(p.param.name); });

TEST(Grid, EachWindowStepsByItsOwnSize) {
    // A window's place is its column and row counted in its own screen's size (a portrait
    // monitor is 3.375 × 6 at 45 degrees), not in the sizes of the windows before it.
    std::vector<RenderingWindow> mixed{window(1), window(2, 1080, 1920), window(3, 1080, 1920), window(4)};
    auto placed = grid_transforms(mixed, 2, 45.0f);
    ASSERT_EQ(placed.size(), 4u);
    expect_near(placed[1].translation, {3.475f, 0, 0}, "portrait in the second column");
    expect_near(placed[2].translation, {0, -6.05f, 0}, "portrait in the second row");
    expect_near(placed[3].translation, {6.1f, -3.425f, 0}, "landscape in the second row");
}

TEST(Grid, FieldOfViewScalesTheSteps) {
    auto placed = grid_transforms(windows(2), 2, 90.0f);
    ASSERT_EQ(placed.size(), 2u);
    expect_near(placed[1].translation, {12.1f, 0, 0}, "at 90 degrees");
}

TEST(Grid, NothingToLayOut) {
    EXPECT_TRUE(grid_transforms(windows(3), 0, 45.0f).empty());
    EXPECT_TRUE(grid_transforms(windows(3), -2, 45.0f).empty());
    EXPECT_TRUE(grid_transforms({}, 3, 45.0f).empty());
}

TEST(Grid, SourceWithoutSizeStaysFinite) {
    auto placed = grid_transforms(std::vector{window(1, 0, 0), window(2)}, 2, 45.0f);
    ASSERT_EQ(placed.size(), 2u);
    expect_near(placed[0].translation, {0, 0, 0}, "an empty source");
    expect_near(placed[1].translation, {6.1f, 0, 0}, "after an empty source");
}

TEST(ResetShape, ByScreenCount) {
    const std::vector<std::pair<std::size_t, std::pair<std::int32_t, std::int32_t>>> cases{
        {0, {0, 0}}, {1, {1, 1}}, {2, {1, 2}}, {3, {2, 2}},  {4, {2, 2}},  {5, {2, 3}}, {6, {2, 3}},
        {7, {3, 3}}, {8, {3, 3}}, {9, {3, 3}}, {10, {4, 3}}, {13, {4, 4}}, {17, {5, 4}}};
    for (const auto& [count, shape] : cases) EXPECT_EQ(reset_grid_shape(count), shape) << count << " screens";
}

common_qov::ArDisplaySetupState saved(std::uint32_t width, std::uint32_t height) {
    common_qov::ArDisplaySetupState state;
    state.rendering_window = window(100, width, height);
    return state;
}

std::vector<std::uint32_t> ids(const std::optional<std::vector<RenderingWindow>>& picked) {
    std::vector<std::uint32_t> out;
    if (picked)
        for (const auto& m : *picked) out.push_back(m.id);
    return out;
}

TEST(LayoutMonitors, EachSavedScreenGetsAMonitorOfItsSize) {
    std::vector states{saved(1920, 1080), saved(2560, 1440), saved(1920, 1080)};
    std::vector monitors{window(1, 2560, 1440), window(2), window(3)};
    EXPECT_EQ(ids(layout_monitors(states, monitors)), (std::vector<std::uint32_t>{2, 1, 3}));
}

TEST(LayoutMonitors, WithoutASizeMatchTheLastRemainingIsTaken) {
    std::vector states{saved(2560, 1440), saved(2560, 1440)};
    std::vector monitors{window(1, 1280, 1024), window(2)};
    EXPECT_EQ(ids(layout_monitors(states, monitors)), (std::vector<std::uint32_t>{2, 1}));
}

TEST(LayoutMonitors, TooFewMonitorsRestoresNothing) {
    std::vector states{saved(1920, 1080), saved(1920, 1080)};
    EXPECT_FALSE(layout_monitors(states, {window(1)}).has_value());
    EXPECT_EQ(ids(layout_monitors({}, {window(1)})), std::vector<std::uint32_t>{});
    EXPECT_TRUE(layout_monitors({}, {}).has_value());
}

}  // namespace
}  // namespace skydeck::screens
