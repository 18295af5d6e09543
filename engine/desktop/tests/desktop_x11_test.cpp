// The desktop back ends on a private X server with lavapipe: frames read back and checked by
// pixels.
#include "engine/default_plugins.hpp"
#include "engine/gltf.hpp"
#include "engine/mesh.hpp"
#include "engine/vulkan_renderer.hpp"

#include "testsupport/root_shot.hpp"
#include "testsupport/temp_env.hpp"
#include "testsupport/x_server.hpp"

#include <imgui.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/testing/desktop_fixture.hpp"
#include "engine/testing/gltf_fixture.hpp"
#include "x_cover.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

namespace {
using namespace engine;
using namespace engine::test;

// Both ways of getting CPU frames to the GPU: in place (CPU devices) and through staging.
class ScreenTexture : public ::testing::TestWithParam<bool> {};

TEST_P(ScreenTexture, RewrittenBetweenFramesWithItsOutline) {
    Desktop d;
    ASSERT_TRUE(d.open(window_at({0, 0}), GetParam()));
    d.world().insert_resource(ClearColor{{0, 0, 0.5f, 1}});
    auto& images = d.world().init_resource<Assets<Image>>();
    Handle<Image> texture = images.add(Image::filled(64, 64, {255, 0, 0, 255}));
    Handle<Mesh> quad = d.world().init_resource<Assets<Mesh>>().add(Mesh::rectangle(1.0f, 1.0f));
    d.world().spawn(Mesh3d{quad}, UnlitTexturedMaterial{texture}, Transform{},
                    Outline{{1.0f, 0.5f, 0.0f, 1.0f}, 0.1f, true});
    d.camera_at({0, 0, 3});
    d.settle();

    const glm::vec2 size{640, 480};
    glm::vec2 centre = to_pixel({0, 0, 3}, {0, 0, 0}, size);
    glm::vec2 above_edge = to_pixel({0, 0, 3}, {0, 0.55f, 0}, size);  // in the 0.1 band above the quad
    glm::vec2 beyond = to_pixel({0, 0, 3}, {0, 0.7f, 0}, size);
    auto px = [](const Screenshot& s, glm::vec2 p) { return s.at(std::uint32_t(p.x), std::uint32_t(p.y)); };

    Screenshot first = d.frame();
    ASSERT_EQ(first.width, 640u);
    first.save_ppm(artefact("engine_screen_first.ppm"));
    EXPECT_TRUE(near(px(first, centre), {255, 0, 0, 255})) << text_of(px(first, centre));
    EXPECT_TRUE(near(px(first, above_edge), {255, 128, 0, 255})) << text_of(px(first, above_edge));
    EXPECT_TRUE(near(px(first, beyond), {0, 0, 128, 255})) << text_of(px(first, beyond));

    // A new CPU frame: left half green, right half white.
    Image& image = Desktop::must(Desktop::must(d.world().get_resource<Assets<Image>>()).get(texture));
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) {
            std::uint8_t* p = &image.pixels()[(std::size_t{y} * 64 + x) * 4];
            p[0] = x < 32 ? 0 : 255;
            p[1] = 255;
            p[2] = x < 32 ? 0 : 255;
        }
    image.mark_changed();
    Screenshot second = d.frame();
    second.save_ppm(artefact("engine_screen_second.ppm"));
    EXPECT_TRUE(near(px(second, centre - glm::vec2(40, 0)), {0, 255, 0, 255}))
        << text_of(px(second, centre - glm::vec2(40, 0)));
    EXPECT_TRUE(near(px(second, centre + glm::vec2(40, 0)), {255, 255, 255, 255}));

    // Without the outline the band shows the background.
    for (Outline& o : Query<Outline&>(d.world())) o.visible = false;
    Screenshot third = d.frame();
    EXPECT_TRUE(near(px(third, above_edge), {0, 0, 128, 255})) << text_of(px(third, above_edge));
}

INSTANTIATE_TEST_SUITE_P(DesktopRenderer, ScreenTexture, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "staging" : "in_place";
                         });

// A screen's desktop as a capture lends it: B, G, R, X rows of the test's own buffer.
struct LentDesktop {
    std::uint32_t width, height;
    std::shared_ptr<std::vector<std::uint8_t>> rows;
    LentDesktop(std::uint32_t w, std::uint32_t h, glm::u8vec3 rgb)
        : width(w), height(h), rows(std::make_shared<std::vector<std::uint8_t>>(std::size_t{w} * h * 4)) {
        paint(0, h, rgb);
    }
    void paint(std::uint32_t first, std::uint32_t end, glm::u8vec3 rgb) {
        for (std::size_t i = std::size_t{first} * width * 4; i < std::size_t{end} * width * 4; i += 4) {
            (*rows)[i] = rgb.b;
            (*rows)[i + 1] = rgb.g;
            (*rows)[i + 2] = rgb.r;
            (*rows)[i + 3] = 0;  // not alpha: shown opaque all the same
        }
    }
    LentPixels lent() const {
        return {std::shared_ptr<const std::uint8_t>(rows, rows->data()), std::size_t{width} * 4};
    }
};

// Only the rows a lent frame marks changed are written into the screen's texture, and a still
// screen writes nothing, on both upload paths.
TEST_P(ScreenTexture, OnlyChangedRowsAreWrittenAndAStillScreenWritesNothing) {
    Desktop d;
    ASSERT_TRUE(d.open(window_at({0, 0}), GetParam()));
    auto& images = d.world().init_resource<Assets<Image>>();
    LentDesktop desktop(64, 64, {0, 0, 255});
    Image lent_image;
    lent_image.lend(64, 64, desktop.lent());
    Handle<Image> texture = images.add(std::move(lent_image));
    Handle<Mesh> quad = d.world().init_resource<Assets<Mesh>>().add(Mesh::rectangle(1.0f, 1.0f));
    d.world().spawn(Mesh3d{quad}, UnlitTexturedMaterial{texture}, Transform{});
    d.camera_at({0, 0, 3});
    d.renderer().wait_for_pipelines();
    d.app->update();
    EXPECT_EQ(d.renderer().texture_rows_written(), 64u) << "the first frame writes the whole texture";
    for (int i = 0; i < 3; ++i) {
        d.app->update();
        EXPECT_EQ(d.renderer().texture_rows_written(), 0u) << "nothing changed, frame " << i;
    }

    // Rows 40 to 63 turn green (the texture's lower part: rows go top to bottom).
    desktop.paint(40, 64, {0, 255, 0});
    Desktop::must(d.world().get_resource<Assets<Image>>())
        .at(texture)
        .lend(64, 64, desktop.lent(), RowRange{40, 64});
    Screenshot shot = d.frame();
    EXPECT_EQ(d.renderer().texture_rows_written(), 24u);
    const glm::vec2 size{640, 480};
    auto px = [&](glm::vec3 p) {
        glm::vec2 q = to_pixel({0, 0, 3}, p, size);
        return shot.at(static_cast<std::uint32_t>(q.x), static_cast<std::uint32_t>(q.y));
    };
    EXPECT_TRUE(near(px({0, 0.3f, 0}), {0, 0, 255, 255})) << text_of(px({0, 0.3f, 0}));
    EXPECT_TRUE(near(px({0, -0.3f, 0}), {0, 255, 0, 255})) << text_of(px({0, -0.3f, 0}));
    d.app->update();
    EXPECT_EQ(d.renderer().texture_rows_written(), 0u);
}

// A screen is drawn from a texture of the size it is seen at: far away a reduced one (a
// one-pixel checkerboard then averages to grey), brought close the whole image again, every
// pixel as it is in the image.
TEST(DesktopRenderer, AScreenBroughtCloseGetsItsFullSizeTextureBack) {
    Desktop d;
    ASSERT_TRUE(d.open(window_at({0, 0})));
    auto& images = d.world().init_resource<Assets<Image>>();
    Image checker = Image::filled(256, 256, {0, 0, 0, 255});
    for (std::uint32_t y = 0; y < 256; ++y)
        for (std::uint32_t x = 0; x < 256; ++x)
            if ((x + y) % 2 == 1) std::memset(&checker.rgba[(std::size_t{y} * 256 + x) * 4], 255, 3);
    checker.fit_to_view = true;
    Handle<Image> texture = images.add(std::move(checker));
    Handle<Mesh> quad = d.world().init_resource<Assets<Mesh>>().add(Mesh::rectangle(1.0f, 1.0f));
    d.world().spawn(Mesh3d{quad}, UnlitTexturedMaterial{texture}, Transform{});
    Entity camera = d.camera_at({0, 0, 8});
    d.settle();

    Screenshot far = d.frame();
    ASSERT_TRUE(d.renderer().texture_size(texture));
    EXPECT_EQ(*d.renderer().texture_size(texture), glm::uvec2(128, 128)) << "about 72 pixels seen";
    EXPECT_TRUE(near(far.at(320, 240), {128, 128, 128, 255}, 2)) << text_of(far.at(320, 240));

    // 1 unit high, 256 pixels seen: each texel on a pixel of its own.
    const float close = 240.0f / (256.0f * std::tan(0.785398163f / 2.0f));
    d.world().component<Transform>(camera) = Transform::from_xyz(0, 0, close).looking_at({0, 0, 0});
    Screenshot near_shot = d.frame();
    near_shot.save_ppm(artefact("engine_screen_close.ppm"));
    ASSERT_TRUE(d.renderer().texture_size(texture));
    EXPECT_EQ(*d.renderer().texture_size(texture), glm::uvec2(256, 256));
    std::size_t wrong = 0;
    for (std::uint32_t y = 200; y < 280; ++y)
        for (std::uint32_t x = 280; x < 360; ++x) {
            const glm::u8vec4 p = near_shot.at(x, y), right = near_shot.at(x + 1, y);
            const bool pure = (p.r == 0 && p.g == 0 && p.b == 0) || (p.r == 255 && p.g == 255 && p.b == 255);
            if (!pure || p.r == right.r) ++wrong;
        }
    EXPECT_EQ(wrong, 0u) << "pixels not as in the image, of 6400";
}

// A screen wider than the device's largest image (a very wide virtual display seen from near):
// its texture is the largest halving the device takes, the screen is drawn from it, and the
// device's limit is told once, on both upload paths.
TEST_P(ScreenTexture, AScreenWiderThanTheDeviceTakesIsDrawnAtTheLargestSizeItTakes) {
    Desktop d;
    ASSERT_TRUE(d.open(window_at({0, 0}), GetParam()));
    auto& images = d.world().init_resource<Assets<Image>>();
    Image wide = Image::filled(20000, 64, {0, 255, 0, 255});
    wide.fit_to_view = true;
    Handle<Image> texture = images.add(std::move(wide));
    // 40 units wide half a unit away: each of its 20000 pixels would cover two of the window's.
    Handle<Mesh> quad = d.world().init_resource<Assets<Mesh>>().add(Mesh::rectangle(40.0f, 1.0f));
    d.world().spawn(Mesh3d{quad}, UnlitTexturedMaterial{texture}, Transform{});
    d.camera_at({0, 0, 0.5f});
    base::log::Capture log;
    d.settle();
    Screenshot shot;
    for (int i = 0; i < 5; ++i) shot = d.frame();
    ASSERT_TRUE(d.renderer().texture_size(texture));
    EXPECT_EQ(*d.renderer().texture_size(texture), glm::uvec2(10000, 32));
    EXPECT_TRUE(near(shot.at(320, 240), {0, 255, 0, 255})) << text_of(shot.at(320, 240));
    std::size_t told = 0;
    for (const auto& record : log.records())
        if (record.level == base::log::Level::Warn &&
            record.message.find("20000x64 screen") != std::string::npos)
            ++told;
    EXPECT_EQ(told, 1u);
}

TEST(DesktopRenderer, OutlineOfANearScreenStaysOverAFarScreen) {
    Desktop d;
    ASSERT_TRUE(d.open(window_at({0, 0})));
    auto& images = d.world().init_resource<Assets<Image>>();
    auto& meshes = d.world().init_resource<Assets<Mesh>>();
    Handle<Image> red = images.add(Image::filled(8, 8, {255, 0, 0, 255}));
    Handle<Image> blue = images.add(Image::filled(8, 8, {0, 0, 255, 255}));
    // The selected screen first, so query order is not what puts the far one behind.
    d.world().spawn(Mesh3d{meshes.add(Mesh::rectangle(1.0f, 1.0f))}, UnlitTexturedMaterial{red}, Transform{},
                    Outline{{1.0f, 0.5f, 0.0f, 1.0f}, 0.1f, true});
    d.world().spawn(Mesh3d{meshes.add(Mesh::rectangle(4.0f, 3.0f))}, UnlitTexturedMaterial{blue},
                    Transform::from_xyz(0, 0, -1));
    d.camera_at({0, 0, 3});
    d.settle();
    Screenshot s = d.frame();
    const glm::vec2 size{640, 480};
    auto px = [&](glm::vec3 p) {
        glm::vec2 q = to_pixel({0, 0, 3}, p, size);
        return s.at(static_cast<std::uint32_t>(q.x), static_cast<std::uint32_t>(q.y));
    };
    EXPECT_TRUE(near(px({0, 0, 0}), {255, 0, 0, 255}));
    EXPECT_TRUE(near(px({0, 0.55f, 0}), {255, 128, 0, 255})) << text_of(px({0, 0.55f, 0}));
    EXPECT_TRUE(near(px({0, 0.9f, 0}), {0, 0, 255, 255}));
}

// Screens bend and resize by writing a new mesh over their handle; the drawing must follow.
TEST(DesktopRenderer, MeshWrittenOverUnderItsHandleIsDrawnAnew) {
    Desktop d;
    ASSERT_TRUE(d.open(window_at({0, 0})));
    auto& images = d.world().init_resource<Assets<Image>>();
    auto& meshes = d.world().init_resource<Assets<Mesh>>();
    Handle<Image> red = images.add(Image::filled(8, 8, {255, 0, 0, 255}));
    Handle<Mesh> quad = meshes.add(Mesh::rectangle(1.0f, 1.0f));
    Entity screen = d.world().spawn(Mesh3d{quad}, UnlitTexturedMaterial{red}, Transform{});
    d.camera_at({0, 0, 3});
    d.settle();
    const glm::vec2 size{640, 480};
    auto px = [&](const Screenshot& s, glm::vec3 p) {
        glm::vec2 q = to_pixel({0, 0, 3}, p, size);
        return s.at(static_cast<std::uint32_t>(q.x), static_cast<std::uint32_t>(q.y));
    };
    Screenshot before = d.frame();
    ASSERT_TRUE(near(px(before, {0, 0, 0}), {255, 0, 0, 255}));
    ASSERT_FALSE(near(px(before, {0.9f, 0, 0}), {255, 0, 0, 255}));

    Desktop::must(d.world().get_resource<Assets<Mesh>>()).insert(quad, Mesh::rectangle(2.0f, 1.0f));
    Screenshot wider = d.frame();
    EXPECT_TRUE(near(px(wider, {0.9f, 0, 0}), {255, 0, 0, 255})) << text_of(px(wider, {0.9f, 0, 0}));

    // A mesh that leaves the store is no longer drawn, even by an entity that still names it.
    Desktop::must(d.world().get_resource<Assets<Mesh>>()).remove(quad);
    Screenshot gone = d.frame();
    EXPECT_FALSE(near(px(gone, {0, 0, 0}), {255, 0, 0, 255}));
    d.world().despawn(screen);
}

TEST(DesktopRenderer, CurvedLitMeshIsTallerAtItsNearEnds) {
    Desktop d;
    ASSERT_TRUE(d.open(window_at({0, 0})));
    Handle<Mesh> curved =
        d.world().init_resource<Assets<Mesh>>().add(Mesh::curved_rectangle(3.0f, 1.0f, 1.5f, 48));
    d.world().spawn(Mesh3d{curved}, LitMaterial{}, Transform{});  // white
    d.world().spawn(DirectionalLight{{0.0f, 0.0f, -1.0f}});       // shining from the camera
    d.world().insert_resource(AmbientLight{glm::vec3(0.05f), glm::vec3(0.05f)});
    d.camera_at({0, 0, 3});
    d.settle();
    Screenshot s = d.frame();
    s.save_ppm(artefact("engine_curved.ppm"));

    auto column_height = [&](std::uint32_t x) {
        std::uint32_t n = 0;
        for (std::uint32_t y = 0; y < s.height; ++y)
            if (s.at(x, y).r > 20) ++n;
        return n;
    };
    std::uint32_t middle = column_height(320);
    ASSERT_GT(middle, 100u);
    // The ends bend towards the camera: taller on screen; lit at a slant: darker.
    std::uint32_t left_end = 0, right_end = 0;
    for (std::uint32_t x = 0; x < 320; ++x)
        if (column_height(x) > 0) {
            left_end = x;
            break;
        }
    for (std::uint32_t x = 639; x > 320; --x)
        if (column_height(x) > 0) {
            right_end = x;
            break;
        }
    ASSERT_GT(left_end, 0u);
    EXPECT_GT(column_height(left_end + 4), middle + 20);
    EXPECT_GT(column_height(right_end - 4), middle + 20);
    EXPECT_GT(s.at(320, 240).r, 240);
    EXPECT_LT(s.at(left_end + 4, 240).r, s.at(320, 240).r - 40);
}

TEST(DesktopRenderer, GltfSceneWithALitMesh) {
    Desktop d;
    ASSERT_TRUE(d.open(window_at({0, 0})));
    d.environment("square.gltf", square_gltf());
    // The square sits at (1, 2, 3) turned to face +X; camera and light look at it along -X.
    d.camera_at({0, 0, 0});
    for (Transform& t : Query<Transform&, With<Camera>>(d.world()))
        t = Transform::from_xyz(5, 2, 3).looking_at({1, 2, 3});
    d.world().spawn(DirectionalLight{{-1.0f, 0.0f, 0.0f}});
    d.world().insert_resource(AmbientLight{glm::vec3(0.25f), glm::vec3(0.25f)});
    d.settle();
    // A white light square on plus the ambient: 1.25 times the file's linear colour (0.2, 0.8,
    // 0.2), written as sRGB.
    Screenshot lit = d.frame();
    lit.save_ppm(artefact("engine_gltf_lit.ppm"));
    EXPECT_TRUE(near(lit.at(320, 240), srgb({0.25f, 1.0f, 0.25f}), 6)) << text_of(lit.at(320, 240));
    EXPECT_TRUE(near(lit.at(5, 5), {0, 0, 0, 255}));
    // Light grazing the surface: only the ambient share is left.
    for (DirectionalLight& l : Query<DirectionalLight&>(d.world())) l.direction = {0.0f, 0.0f, -1.0f};
    Screenshot ambient = d.frame();
    EXPECT_TRUE(near(ambient.at(320, 240), srgb({0.05f, 0.2f, 0.05f}), 6)) << text_of(ambient.at(320, 240));
}

TEST(DesktopRenderer, TextNodeDrawnWhereItIsPlaced) {
    Desktop d;
    ASSERT_TRUE(d.open(window_at({0, 0})));
    d.world().spawn(Node{.position_type = PositionType::Absolute, .left = Val(100), .top = Val(50)},
                    Text{"Hello", 40.0f, {1, 1, 1, 1}});
    d.settle();
    Screenshot s = d.frame();
    s.save_ppm(artefact("engine_text.ppm"));
    glm::vec2 size = d.renderer().measure_text("Hello", 40.0f);
    ASSERT_GT(size.x, 60.0f);
    std::uint32_t inside = 0, outside = 0;
    for (std::uint32_t y = 0; y < s.height; ++y)
        for (std::uint32_t x = 0; x < s.width; ++x) {
            if (s.at(x, y).r < 128) continue;
            bool in = x >= 100 && x < 100 + std::uint32_t(size.x) + 2 && y >= 50 &&
                      y < 50 + std::uint32_t(size.y) + 2;
            (in ? inside : outside)++;
        }
    EXPECT_GT(inside, 200u);
    EXPECT_EQ(outside, 0u);
}

// A frame that would show what the last one drawn showed is neither drawn nor presented, and
// the window keeps its picture; the frame after one changed row, a turn or move of the camera, a
// change in the menu or the window being uncovered is drawn.
TEST(FrameSkip, AStillFrameIsNotDrawnAndTheFrameAfterAChangeIs) {
    Desktop d;
    ASSERT_TRUE(d.open(window_at({0, 0})));
    LentDesktop desktop(64, 64, {0, 0, 255});
    Image lent_image;
    lent_image.lend(64, 64, desktop.lent());
    Handle<Image> texture = d.world().init_resource<Assets<Image>>().add(std::move(lent_image));
    Handle<Mesh> quad = d.world().init_resource<Assets<Mesh>>().add(Mesh::rectangle(2.0f, 2.0f));
    d.world().spawn(Mesh3d{quad}, UnlitTexturedMaterial{texture}, Transform{});
    const Entity camera = d.camera_at({0, 0, 3});
    struct Menu {
        const char* item = "Recenter";
    };
    d.world().insert_resource(Menu{});
    d.app->add_systems(UiPass, system([](Res<Menu> menu) {
                           ImGui::SetNextWindowPos(ImVec2(20, 20));
                           ImGui::Begin("Menu", nullptr, ImGuiWindowFlags_NoSavedSettings);
                           ImGui::Button(menu->item);
                           ImGui::End();
                       }));
    d.settle();
    VulkanRenderer& r = d.renderer();
    // One frame of the app: whether it was presented (else it was skipped).
    auto presented = [&] {
        const std::uint64_t before = r.frames_presented(), skipped = r.frames_skipped();
        d.app->update();
        EXPECT_EQ(r.frames_presented() - before + r.frames_skipped() - skipped, 1u);
        return r.frames_presented() > before;
    };
    // Frames until one is skipped (the window's first events are behind it), a bound of a minute.
    auto until_skipped = [&] {
        for (auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
             std::chrono::steady_clock::now() < end;)
            if (!presented()) return true;
        return false;
    };
    auto centre = [&] {
        const testsupport::RootShot shot =
            testsupport::take_root_shot(*d.server, artefact("engine_frame_skip.ppm"));
        const testsupport::Rgb c = shot.at(320, 200);
        return glm::ivec3(c.r, c.g, c.b);
    };
    ASSERT_TRUE(until_skipped()) << "a still frame was drawn";
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(presented()) << "still frame " << i << " was drawn";
    EXPECT_EQ(r.texture_rows_written(), 0u);
    EXPECT_EQ(centre(), glm::ivec3(0, 0, 255)) << "the window lost its picture while frames were skipped";

    // One row of the screen.
    desktop.paint(32, 33, {255, 0, 0});
    Desktop::must(d.world().get_resource<Assets<Image>>())
        .at(texture)
        .lend(64, 64, desktop.lent(), RowRange{32, 33});
    EXPECT_TRUE(presented()) << "one changed row";
    EXPECT_EQ(r.texture_rows_written(), 1u);
    EXPECT_FALSE(presented());

    // The camera: turned by less than a tenth of a pixel, then by a few pixels.
    Transform& pose = Desktop::must(d.world().get<Transform>(camera));
    pose.rotation = glm::angleAxis(2e-5f, glm::vec3(0, 1, 0)) * pose.rotation;
    EXPECT_FALSE(presented()) << "a turn of a fiftieth of a pixel";
    pose.rotation = glm::angleAxis(2e-3f, glm::vec3(0, 1, 0)) * pose.rotation;
    EXPECT_TRUE(presented()) << "a turn of a few pixels";
    EXPECT_FALSE(presented());
    // Moved by a hundredth of a millimetre, then by a centimetre.
    pose.translation.x += 1e-5f;
    EXPECT_FALSE(presented()) << "a move of a hundredth of a millimetre";
    pose.translation.x += 1e-2f;
    EXPECT_TRUE(presented()) << "a move of a centimetre";
    EXPECT_FALSE(presented());

    // The menu: another item.
    Desktop::must(d.world().get_resource<Menu>()).item = "Zoom In";
    EXPECT_TRUE(presented()) << "a new item in the menu";
    EXPECT_TRUE(until_skipped());

    // A window laid over the screen and taken away again: the uncovered part is drawn anew.
    {
        CoveringWindow cover(d.server->display(), 220, 140, 200, 200, 0x00ff00);
        ASSERT_TRUE(cover.ok());
        EXPECT_EQ(centre(), glm::ivec3(0, 255, 0));
    }
    bool drawn = false;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
         !drawn && std::chrono::steady_clock::now() < end;)
        drawn = presented();
    EXPECT_TRUE(drawn) << "the uncovered window was not drawn";
    EXPECT_EQ(centre(), glm::ivec3(0, 0, 255)) << "the uncovered part shows the window that covered it";
}

// What a change leaves for release (a screen's texture and mesh taken away) is freed while the
// frames after it are not drawn: the device has done every frame, so nothing waits for more.
TEST(FrameSkip, WhatAChangeLeftBehindIsFreedWhileNothingIsDrawn) {
    Desktop d;
    ASSERT_TRUE(d.open(window_at({0, 0})));
    auto& images = d.world().init_resource<Assets<Image>>();
    auto& meshes = d.world().init_resource<Assets<Mesh>>();
    Handle<Image> texture = images.add(Image::filled(256, 256, {255, 0, 0, 255}));
    Handle<Mesh> quad = meshes.add(Mesh::rectangle(2.0f, 2.0f));
    const Entity screen = d.world().spawn(Mesh3d{quad}, UnlitTexturedMaterial{texture}, Transform{});
    d.camera_at({0, 0, 3});
    d.settle();
    VulkanRenderer& r = d.renderer();

    d.world().despawn(screen);
    Desktop::must(d.world().get_resource<Assets<Image>>()).remove(texture);
    Desktop::must(d.world().get_resource<Assets<Mesh>>()).remove(quad);
    const std::uint64_t presented = r.frames_presented(), skipped = r.frames_skipped();
    d.app->update();
    ASSERT_EQ(r.frames_presented(), presented + 1) << "the change was not drawn";
    ASSERT_GT(r.objects_awaiting_release(), 0u);
    // Still frames from here: skipped, and the device is soon done with the last one drawn.
    for (auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
         r.objects_awaiting_release() > 0 && std::chrono::steady_clock::now() < end;) {
        d.app->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(r.objects_awaiting_release(), 0u);
    EXPECT_EQ(r.frames_presented(), presented + 1) << "a still frame was drawn";
    EXPECT_GT(r.frames_skipped(), skipped);
}

TEST(DesktopRenderer, ImGuiWindowDrawnAndItsWishForThePointerPublished) {
    Desktop d;
    ASSERT_TRUE(d.open(window_at({0, 0})));
    d.world().insert_resource(ClearColor{{0, 0.5f, 0, 1}});
    d.app->add_systems(UiPass, system([] {
                           ImGui::SetNextWindowPos(ImVec2(200, 150));
                           ImGui::SetNextWindowSize(ImVec2(240, 160));
                           ImGui::Begin("Menu", nullptr, ImGuiWindowFlags_NoSavedSettings);
                           ImGui::Button("Recenter");
                           ImGui::End();
                       }));
    d.settle();
    Screenshot s = d.frame();
    s.save_ppm(artefact("engine_imgui.ppm"));
    // Inside: ImGui's dark window background; outside: the clear colour.
    EXPECT_TRUE(near(s.at(300, 280), {0, 128, 0, 255}, 40) == false) << text_of(s.at(300, 280));
    EXPECT_LT(s.at(300, 280).g, 40);
    EXPECT_TRUE(near(s.at(150, 100), {0, 128, 0, 255})) << text_of(s.at(150, 100));
    EXPECT_TRUE(near(s.at(460, 330), {0, 128, 0, 255}));
    // The title bar (either of ImGui's title colours) is bluish.
    glm::u8vec4 title = s.at(300, 158);
    EXPECT_GT(title.b, title.r) << text_of(title);

    EXPECT_FALSE(d.wants().hovering_any_window);
    // The pointer over the window: the UI wants it.
    d.window().cursor_position = glm::dvec2(300, 250);
    for (int i = 0; i < 4; ++i) d.app->update();
    const UiPassWants& wants = d.wants();
    EXPECT_TRUE(wants.hovering_any_window);
    EXPECT_TRUE(wants.wants_mouse);
    EXPECT_FALSE(wants.popup_open);
}

// A slider and a movable window in the UI pass, and where the pointer drags them.
struct DragPanel {
    float value = 0.0f;
    ImVec2 slider_min, slider_max;  // the slider's frame, window-relative
    ImVec2 window_pos;
    bool drawn = false;
};

struct DragCase {
    const char* name;
    glm::ivec2 window_at;
};
void PrintTo(const DragCase& c, std::ostream* os) {
    *os << c.name;
}

class ImGuiDrag : public ::testing::TestWithParam<DragCase> {};

// Held buttons make the SDL back end read the pointer another way than hovering does: the drag
// must follow it all the same, whether or not the window sits at the origin.
TEST_P(ImGuiDrag, SliderAndWindowFollowThePointerWhileTheButtonIsHeld) {
    Desktop d;
    ASSERT_TRUE(d.open(window_at(GetParam().window_at)));
    d.world().init_resource<DragPanel>();
    d.app->add_systems(UiPass, system([](ResMut<DragPanel> panel) {
                           ImGui::SetNextWindowPos(ImVec2(60, 60), ImGuiCond_Once);
                           ImGui::SetNextWindowSize(ImVec2(420, 120), ImGuiCond_Once);
                           ImGui::Begin("Drag me", nullptr, ImGuiWindowFlags_NoSavedSettings);
                           ImGui::SetNextItemWidth(300);
                           ImGui::SliderFloat("##value", &panel->value, 0.0f, 100.0f);
                           panel->slider_min = ImGui::GetItemRectMin();
                           panel->slider_max = ImGui::GetItemRectMax();
                           panel->window_pos = ImGui::GetWindowPos();
                           panel->drawn = true;
                           ImGui::End();
                       }));
    d.settle();
    auto& panel = Desktop::must(d.world().get_resource<DragPanel>());
    ASSERT_TRUE(panel.drawn);
    // Where the window really is, as the X server places it (the pointer goes there in root coordinates).
    glm::ivec2 origin = d.shell().window_position(d.shell_id());
    ASSERT_EQ(origin, GetParam().window_at);
    auto pointer = [&](const std::string& action, float x, float y) {
        return d.server->run("xdotool mousemove " + std::to_string(origin.x + int(x)) + " " +
                             std::to_string(origin.y + int(y)) + " " + action);
    };
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            d.app->update();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };

    // Hovering alone, by real pointer motion: off the panel, then over it.
    ASSERT_EQ(pointer("", 20, 300), 0);
    frames(5);
    EXPECT_FALSE(d.wants().hovering_any_window);
    const float y = (panel.slider_min.y + panel.slider_max.y) / 2;
    const float width = panel.slider_max.x - panel.slider_min.x;
    ASSERT_EQ(pointer("", panel.slider_min.x + width * 0.25f, y), 0);
    frames(5);
    EXPECT_TRUE(d.wants().hovering_any_window);

    // Press a quarter of the way along the slider, move to three quarters while held, then past
    // the window's right edge, release out there.
    ASSERT_EQ(pointer("mousedown 1", panel.slider_min.x + width * 0.25f, y), 0);
    frames(5);
    const float pressed_at = panel.value;
    EXPECT_GT(pressed_at, 10.0f);
    EXPECT_LT(pressed_at, 40.0f);
    ASSERT_EQ(pointer("", panel.slider_min.x + width * 0.75f, y), 0);
    frames(5);
    const float held_at = panel.value;
    EXPECT_GT(held_at, 60.0f) << "the slider follows the pointer before the release";
    EXPECT_LT(held_at, 90.0f);
    ASSERT_EQ(pointer("", 640 + 40, y), 0);
    frames(5);
    EXPECT_FLOAT_EQ(panel.value, 100.0f) << "the drag goes on outside the window";
    ASSERT_EQ(d.server->run("xdotool mouseup 1"), 0);
    frames(5);
    EXPECT_FLOAT_EQ(panel.value, 100.0f) << "the release keeps the value";

    // The title bar dragged by (90, 70): the window moves by exactly that.
    const ImVec2 window_before = panel.window_pos;
    const float title_x = window_before.x + 200, title_y = window_before.y + 8;
    ASSERT_EQ(pointer("", title_x, title_y), 0);
    frames(5);
    ASSERT_EQ(pointer("mousedown 1", title_x, title_y), 0);
    frames(5);
    ASSERT_EQ(pointer("", title_x + 45, title_y + 35), 0);
    frames(5);
    ASSERT_EQ(pointer("", title_x + 90, title_y + 70), 0);
    frames(5);
    ASSERT_EQ(d.server->run("xdotool mouseup 1"), 0);
    frames(5);
    EXPECT_FLOAT_EQ(panel.window_pos.x - window_before.x, 90.0f);
    EXPECT_FLOAT_EQ(panel.window_pos.y - window_before.y, 70.0f);
    EXPECT_FLOAT_EQ(panel.value, 100.0f) << "moving the window leaves the slider alone";
}

INSTANTIATE_TEST_SUITE_P(DesktopRenderer, ImGuiDrag,
                         ::testing::Values(DragCase{"window_at_origin", {0, 0}},
                                           DragCase{"window_away_from_origin", {150, 110}}),
                         [](const ::testing::TestParamInfo<DragCase>& p) {
                             return std::string(p.param.name);
                         });

TEST(DesktopRenderer, SwapchainFollowsTheWindowSize) {
    Desktop d;
    ASSERT_TRUE(d.open(window_at({0, 0})));
    d.world().insert_resource(ClearColor{{1, 0, 0, 1}});
    d.settle();
    EXPECT_EQ(d.renderer().swapchain_extent(), glm::uvec2(640, 480));
    EXPECT_EQ(Desktop::must(d.world().get_resource<PipelineCache>()).waiting_pipelines(), 0u);
    std::uint32_t builds = d.renderer().swapchain_builds();
    d.window().resolution.set_physical(800, 600);
    for (int i = 0; i < 4; ++i) d.app->update();
    EXPECT_GT(d.renderer().swapchain_builds(), builds);
    EXPECT_EQ(d.renderer().swapchain_extent(), glm::uvec2(800, 600));
    Screenshot s = d.frame();
    EXPECT_EQ(s.width, 800u);
    EXPECT_TRUE(near(s.at(790, 590), {255, 0, 0, 255}));
}

struct SeenInput {
    std::vector<MouseWheel> wheels;
    std::vector<CursorMoved> moves;
};

// A press and a release read frames apart (a slow frame between them) last as long as the
// button was down at the X server, not as long as the frames that read them.
TEST(DesktopShell, AButtonIsDownForTheXServersTimeNotTheFramesThatReadIt) {
    Desktop d;
    ASSERT_TRUE(d.open(window_at({0, 0})));
    struct Seen {
        std::vector<MouseButtonInput> buttons;
    };
    d.world().init_resource<Seen>();
    d.app->add_systems(Update, system([](MessageReader<MouseButtonInput> buttons, ResMut<Seen> seen) {
                           for (const MouseButtonInput& b : buttons.read()) seen->buttons.push_back(b);
                       }));
    d.settle();
    auto& seen = Desktop::must(d.world().get_resource<Seen>());
    auto until_seen = [&](std::size_t n) {
        for (int i = 0; i < 2000 && seen.buttons.size() < n; ++i) {
            d.app->update();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return seen.buttons.size() >= n;
    };
    const auto sent_press = std::chrono::steady_clock::now();
    ASSERT_EQ(d.server->run("xdotool mousemove 100 100 mousedown 1"), 0);
    ASSERT_TRUE(until_seen(1));
    const auto sent_release = std::chrono::steady_clock::now();
    ASSERT_EQ(d.server->run("xdotool mouseup 1"), 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the frame that reads it is late
    ASSERT_TRUE(until_seen(2));
    ASSERT_EQ(seen.buttons[0].state, ButtonState::Pressed);
    ASSERT_EQ(seen.buttons[1].state, ButtonState::Released);
    ASSERT_TRUE(seen.buttons[0].at && seen.buttons[1].at);
    const auto down = *seen.buttons[1].at - *seen.buttons[0].at;
    EXPECT_LE(down, sent_release - sent_press + std::chrono::milliseconds(100))
        << std::chrono::duration_cast<std::chrono::milliseconds>(down).count() << " ms";
    EXPECT_LT(down, std::chrono::seconds(1));
}

TEST(DesktopShell, KeysButtonsWheelAndCursorFromTheXServer) {
    Desktop d;
    ASSERT_TRUE(d.open(window_at({0, 0})));
    d.world().init_resource<SeenInput>();
    d.app->add_systems(Update, system([](MessageReader<MouseWheel> wheels, MessageReader<CursorMoved> moves,
                                         ResMut<SeenInput> seen) {
                           for (const MouseWheel& w : wheels.read()) seen->wheels.push_back(w);
                           for (const CursorMoved& m : moves.read()) seen->moves.push_back(m);
                       }));
    d.world().insert(d.primary(), CursorIcon{SystemCursorIcon::Pointer});
    d.settle();
    auto run_until = [&](auto&& done) {
        for (int i = 0; i < 200 && !done(); ++i) {
            d.app->update();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };
    // Setting the cursor position moves the pointer; the window then reports it back.
    d.window().cursor_position = glm::dvec2(100, 120);
    auto& seen = Desktop::must(d.world().get_resource<SeenInput>());
    ASSERT_TRUE(run_until([&] { return !seen.moves.empty(); }));
    EXPECT_EQ(seen.moves.back().position, glm::vec2(100, 120));
    EXPECT_EQ(seen.moves.back().window, d.primary());

    auto& keys = Desktop::must(d.world().get_resource<ButtonInput<base::KeyId>>());
    auto& buttons = Desktop::must(d.world().get_resource<ButtonInput<base::MouseKey>>());
    ASSERT_EQ(d.server->run("xdotool keydown r keydown Super_L mousedown 1"), 0);
    EXPECT_TRUE(run_until([&] {
        return keys.pressed(base::KeyCode::KeyR) && keys.pressed(base::KeyCode::SuperLeft) &&
               buttons.pressed({base::MouseKey::Kind::Left, 0});
    }));
    ASSERT_EQ(d.server->run("xdotool keyup r keyup Super_L mouseup 1 click 4"), 0);
    EXPECT_TRUE(run_until([&] { return !keys.pressed(base::KeyCode::KeyR) && !seen.wheels.empty(); }));
    EXPECT_FALSE(buttons.pressed({base::MouseKey::Kind::Left, 0}));
    ASSERT_FALSE(seen.wheels.empty());
    EXPECT_GT(seen.wheels.front().y, 0.0f);  // button 4 scrolls up
    EXPECT_EQ(seen.wheels.front().unit, MouseScrollUnit::Line);
}

}  // namespace
