// Screens' textures without a GPU: the rows an image says changed, the box filter that reduces
// them, the size a mesh is seen at and the halvings chosen for it; and the late camera steps.
#include "engine/default_plugins.hpp"
#include "engine/late_camera.hpp"
#include "engine/mesh.hpp"

#include "engine/detail/pixel_rows.hpp"
#include "engine/detail/texture_fit.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <ostream>
#include <vector>

namespace {
using namespace engine;

// ---- changed rows

TEST(ImageChanges, RowsSinceAGenerationAreTheUnionOfItsChanges) {
    Image image = Image::filled(4, 100, {0, 0, 0, 255});
    const std::uint64_t start = image.generation;
    EXPECT_TRUE(image.changed_since(start).empty()) << "nothing since now";
    image.mark_changed({10, 20});
    const std::uint64_t after_first = image.generation;
    image.mark_changed({50, 60});
    EXPECT_EQ(image.changed_since(start), (RowRange{10, 60}));
    EXPECT_EQ(image.changed_since(after_first), (RowRange{50, 60}));
    image.mark_changed();
    EXPECT_EQ(image.changed_since(after_first), RowRange::all()) << "a whole change covers all";

    // Too far back to tell, or a generation the image never had: everything.
    Image busy = Image::filled(4, 100, {0, 0, 0, 255});
    const std::uint64_t old = busy.generation;
    for (int i = 0; i < 20; ++i) busy.mark_changed({1, 2});
    EXPECT_EQ(busy.changed_since(old), RowRange::all());
    EXPECT_EQ(busy.changed_since(busy.generation - 3), (RowRange{1, 2}));
    EXPECT_EQ(busy.changed_since(busy.generation + 5), RowRange::all());
}

TEST(ImageChanges, RowsCountOnlyForPixelsOfTheSameSizeAndKind) {
    std::vector<std::uint8_t> pixels(std::size_t{4} * 4 * 4, 9);
    Image image = Image::filled(4, 4, {0, 0, 0, 255});
    std::uint64_t before = image.generation;
    ASSERT_TRUE(image.swap_pixels(4, 4, pixels, RowRange{1, 2}));
    EXPECT_EQ(image.changed_since(before), (RowRange{1, 2}));

    auto lent_rows = std::make_shared<std::vector<std::uint8_t>>(4 * 4 * 4, 7);
    auto lend = [&] {
        return LentPixels{std::shared_ptr<const std::uint8_t>(lent_rows, lent_rows->data()), 16};
    };
    before = image.generation;
    image.lend(4, 4, lend(), RowRange{2, 3});
    EXPECT_EQ(image.changed_since(before), RowRange::all()) << "own pixels before: all rows are new";
    EXPECT_TRUE(image.rgba.empty());
    before = image.generation;
    image.lend(4, 4, lend(), RowRange{2, 3});
    EXPECT_EQ(image.changed_since(before), (RowRange{2, 3}));
    before = image.generation;
    image.lend(4, 2, lend(), RowRange{0, 1});
    EXPECT_EQ(image.changed_since(before), RowRange::all()) << "a new size: all rows are new";
}

// ---- the box filter

// A source of w x h pixels, each channel a function of its place.
struct Picture {
    std::uint32_t width, height;
    PixelLayout layout;
    std::vector<std::uint8_t> bytes;
    Picture(std::uint32_t w, std::uint32_t h, PixelLayout l)
        : width(w), height(h), layout(l), bytes(std::size_t{w} * h * 4) {
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                for (std::uint32_t c = 0; c < 4; ++c)
                    bytes[(std::size_t{y} * w + x) * 4 + c] = value(x, y, c);
    }
    static std::uint8_t value(std::uint32_t x, std::uint32_t y, std::uint32_t c) {
        return static_cast<std::uint8_t>((x * 37 + y * 91 + c * 53) % 251);
    }
    detail::PixelSource source() const {
        return {bytes.data(), std::size_t{width} * 4, layout, width, height};
    }
    // The expected R, G, B, A of a reduced pixel: the rounded mean of its block, by hand.
    std::array<std::uint8_t, 4> mean(std::uint32_t rx, std::uint32_t ry, unsigned shift) const {
        const std::uint32_t step = 1u << shift;
        std::uint32_t sum[4] = {};
        std::uint32_t n = 0;
        for (std::uint32_t y = ry * step; y < std::min(height, (ry + 1) * step); ++y)
            for (std::uint32_t x = rx * step; x < std::min(width, (rx + 1) * step); ++x, ++n)
                for (std::uint32_t c = 0; c < 4; ++c) sum[c] += value(x, y, c);
        std::array<std::uint8_t, 4> out{};
        for (std::uint32_t c = 0; c < 4; ++c) out[c] = static_cast<std::uint8_t>((sum[c] + n / 2) / n);
        if (layout == PixelLayout::Bgrx) out = {out[2], out[1], out[0], 255};
        return out;
    }
};

struct ReduceCase {
    const char* name;
    std::uint32_t width, height;
    PixelLayout layout;
    unsigned shift;
};

// Printed as its name: the test's name is then the same in every run.
void PrintTo(const ReduceCase& c, std::ostream* out) {
    *out << c.name;
}

class Reduce : public ::testing::TestWithParam<ReduceCase> {};

TEST_P(Reduce, EachPixelIsTheRoundedMeanOfItsBlock) {
    const ReduceCase& c = GetParam();
    const Picture picture(c.width, c.height, c.layout);
    const std::uint32_t w = detail::reduced_size(c.width, c.shift),
                        h = detail::reduced_size(c.height, c.shift);
    // Written in two calls, the second from a row in the middle: a band stands on its own.
    const std::size_t pitch = std::size_t{w} * 4 + 8;
    std::vector<std::uint8_t> out(pitch * h, 0xEE);
    const std::uint32_t split = h / 2;
    detail::reduce_rows(picture.source(), c.shift, out.data(), pitch, 0, split);
    detail::reduce_rows(picture.source(), c.shift, out.data() + split * pitch, pitch, split, h);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const auto want = picture.mean(x, y, c.shift);
            const std::uint8_t* got = &out[y * pitch + std::size_t{4} * x];
            ASSERT_EQ((std::array{got[0], got[1], got[2], got[3]}), want) << "at " << x << ", " << y;
        }
        EXPECT_EQ(out[y * pitch + std::size_t{w} * 4], 0xEE) << "past the row's end, row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ScreenTexture, Reduce,
    ::testing::Values(ReduceCase{"copy_rgba", 7, 3, PixelLayout::Rgba, 0},
                      ReduceCase{"copy_bgrx", 7, 3, PixelLayout::Bgrx, 0},
                      ReduceCase{"halves_even", 8, 6, PixelLayout::Bgrx, 1},
                      ReduceCase{"halves_odd_edges", 9, 7, PixelLayout::Rgba, 1},
                      ReduceCase{"halves_wide_bgrx", 42, 4, PixelLayout::Bgrx, 1},
                      ReduceCase{"halves_wide_rgba", 43, 5, PixelLayout::Rgba, 1},
                      ReduceCase{"quarters", 13, 10, PixelLayout::Bgrx, 2},
                      ReduceCase{"quarters_wide", 70, 9, PixelLayout::Rgba, 2},
                      ReduceCase{"blocks_of_more_rows_than_16_bits_sum", 40, 1030, PixelLayout::Bgrx, 10},
                      ReduceCase{"sixteenths_larger_than_it", 5, 3, PixelLayout::Rgba, 4}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Reduce, ReducedRowsCoverEveryBlockTheSourceRowsTouch) {
    EXPECT_EQ(detail::reduced_rows({0, 0}, 1, 540), (RowRange{}));
    EXPECT_EQ(detail::reduced_rows({10, 20}, 0, 1080), (RowRange{10, 20}));
    EXPECT_EQ(detail::reduced_rows({11, 21}, 1, 540), (RowRange{5, 11}));
    EXPECT_EQ(detail::reduced_rows({0, UINT32_MAX}, 2, 270), (RowRange{0, 270}));
    EXPECT_EQ(detail::reduced_size(1366, 1), 683u);
    EXPECT_EQ(detail::reduced_size(1366, 2), 342u);
    EXPECT_EQ(detail::reduced_size(3, 4), 1u);
}

// ---- the size a screen is seen at

glm::mat4 view_proj(glm::vec3 eye, float aspect) {
    glm::mat4 p = glm::perspectiveRH_ZO(0.785398163f, aspect, 0.1f, 1000.0f);
    p[1][1] *= -1.0f;
    return p * glm::lookAtRH(eye, glm::vec3(0.0f), glm::vec3(0, 1, 0));
}

TEST(TextureFit, AFacingQuadNeedsTheDisplayPixelsItCovers) {
    // 1 unit high at the distance where 240 pixels are tan(22.5°) * d: exactly 256 pixels high.
    const float d = 240.0f / (256.0f * std::tan(0.785398163f / 2.0f));
    const Mesh quad = Mesh::rectangle(2.0f, 1.0f);
    const auto need = detail::projected_texture_size(quad, view_proj({0, 0, d}, 640.0f / 480.0f), {640, 480});
    ASSERT_TRUE(need);
    EXPECT_NEAR(need->x, 512.0f, 1.0f);
    EXPECT_NEAR(need->y, 256.0f, 0.5f);

    // Turned away, its near edge is what counts: more than it shows face on at the centre's depth.
    glm::mat4 turned = glm::rotate(glm::mat4(1.0f), 1.0f, glm::vec3(0, 1, 0));
    const auto slanted =
        detail::projected_texture_size(quad, view_proj({0, 0, d}, 640.0f / 480.0f) * turned, {640, 480});
    ASSERT_TRUE(slanted);
    EXPECT_GT(slanted->y, 256.0f);

    // Reaching behind the eye: no size can be told.
    EXPECT_FALSE(detail::projected_texture_size(
        Mesh::rectangle(2.0f, 1.0f),
        view_proj({0, 0, 0.05f}, 1.0f) * glm::rotate(glm::mat4(1.0f), 1.5f, glm::vec3(0, 1, 0)), {640, 480}));
    Mesh bare = quad;
    bare.uvs.clear();
    EXPECT_FALSE(detail::projected_texture_size(bare, view_proj({0, 0, d}, 1.0f), {640, 480}));
}

struct FitCase {
    const char* name;
    glm::vec2 need;
    unsigned current;
    unsigned expected;
};

void PrintTo(const FitCase& c, std::ostream* out) {
    *out << c.name;
}

class Fit : public ::testing::TestWithParam<FitCase> {};

TEST_P(Fit, HalvingsKeepATexelForEveryPixelSeen) {
    const FitCase& c = GetParam();
    EXPECT_EQ(detail::fit_shift({1920, 1080}, c.need, c.current), c.expected);
}

INSTANTIATE_TEST_SUITE_P(ScreenTexture, Fit,
                         ::testing::Values(FitCase{"seen_at_full_size", {1920, 1080}, 0, 0},
                                           FitCase{"larger_than_the_source", {4000, 2000}, 3, 0},
                                           FitCase{"a_quarter_of_the_view", {522, 294}, 0, 1},
                                           FitCase{"far_away_one_margin_short", {100, 56}, 0, 3},
                                           FitCase{"brought_closer_grows_at_once", {1000, 562}, 1, 0},
                                           FitCase{"just_below_a_step_stays", {900, 506}, 0, 0},
                                           FitCase{"well_below_a_step_shrinks", {700, 394}, 0, 1},
                                           FitCase{"wide_but_short_keeps_the_width", {1500, 10}, 2, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(TextureFit, WithoutANeedTheWholeSource) {
    EXPECT_EQ(detail::fit_shift({1920, 1080}, std::nullopt, 3), 0u);
}

TEST(TextureFit, WithinTheDevicesLargestTexture) {
    const glm::uvec2 largest{16384, 16384};
    EXPECT_EQ(detail::shift_within({16384, 1080}, largest), 0u);
    EXPECT_EQ(detail::shift_within({16385, 1080}, largest), 1u);
    EXPECT_EQ(detail::shift_within({1080, 40000}, largest), 2u);
    EXPECT_EQ(detail::shift_within({4000000000u, 1}, largest), 18u);
    EXPECT_EQ(detail::shift_within({2, 2}, {0, 0}), 1u) << "no size at all: a single texel";
}

// ---- late camera steps

TEST(LateCamera, StepsTurnTheCameraTheFrameIsDrawnWith) {
    App app;
    app.add_plugins(DefaultPlugins{});
    Entity camera = app.world().spawn(Camera{}, Transform::from_xyz(0, 0, 5));
    app.update();
    const glm::quat turned = glm::angleAxis(0.5f, glm::vec3(0, 1, 0));
    int runs = 0;
    app.world().init_resource<LateCameraUpdate>().steps.push_back([&](World& world) {
        ++runs;
        for (Transform& t : Query<Transform&, With<Camera>>(world)) t.rotation = turned;
    });
    app.update();
    EXPECT_EQ(runs, 1) << "once a frame";
    const GlobalTransform& global = app.world().component<GlobalTransform>(camera);
    const glm::mat4 expected = Transform{{0, 0, 5}, turned, glm::vec3(1.0f)}.compute_matrix();
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) EXPECT_NEAR(global.matrix[col][row], expected[col][row], 1e-6f);
}

}  // namespace
