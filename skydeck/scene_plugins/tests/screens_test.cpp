// The screens in an engine app of their own, with a scripted capture source: building, placing,
// removing and framing screens, and the per-frame texture update.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "base/out.hpp"
#include "common_qov/scripted_monitor_system.hpp"
#include "engine/engine.hpp"
#include "records/testing/rendering_window.hpp"
#include "skydeck/data/app_state.hpp"
#include "skydeck/input/input_controller.hpp"
#include "skydeck/scene_plugins/popup.hpp"
#include "skydeck/scene_plugins/screens/rendering_window_manager.hpp"
#include "vidra/scripted.hpp"

namespace {

using namespace skydeck;
using namespace skydeck::screens;
using namespace std::chrono_literals;
using records::RenderingWindow;

template <class Pred>
bool eventually(Pred pred) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

RenderingWindow window(std::uint32_t id, std::uint32_t width = 1920, std::uint32_t height = 1080) {
    return records::samples::monitor(id).friendly("Monitor " + std::to_string(id)).sized(width, height);
}

// The capture library's place: the targets it lists, the sizes it announces, and the frame
// channel of every capturer built, for the test to deliver frames.
struct ScriptedSource {
    struct Built {
        std::optional<vidra::CaptureTarget> target;
        base::Sender<vidra::CaptureFrame> frames;
        std::shared_ptr<std::atomic<bool>> closed;
    };
    std::mutex mutex;
    std::vector<Built> built;
    std::map<std::uint32_t, vidra::FrameSize> sizes;  // by window id

    static ScreenCapture capture(const std::shared_ptr<ScriptedSource>& source,
                                 std::vector<vidra::CaptureTarget> targets) {
        ScreenCapture c;
        c.backend.list_targets = [targets = std::move(targets)] { return targets; };
        c.backend.build_capturer =
            [source](vidra::CaptureOptions options) -> base::Result<vidra::Capturer, vidra::CaptureError> {
            auto target = options.target;
            auto scripted = vidra::scripted::make_capturer(std::move(options));
            std::lock_guard lock(source->mutex);
            source->built.push_back({std::move(target), scripted.frames, scripted.closed});
            return std::move(scripted.capturer);
        };
        c.backend.stop_check_interval = 2ms;
        c.frame_size = [source](const RenderingWindow& w) -> std::optional<vidra::FrameSize> {
            std::lock_guard lock(source->mutex);
            auto it = source->sizes.find(w.id);
            if (it == source->sizes.end()) return std::nullopt;
            return it->second;
        };
        return c;
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return built.size();
    }
    // The sending end of the newest capture of target `id`, once its capturer is built.
    std::optional<base::Sender<vidra::CaptureFrame>> capture_of(std::uint32_t id) {
        std::lock_guard lock(mutex);
        for (auto b = built.rbegin(); b != built.rend(); ++b)
            if (b->target && b->target->id == id) return b->frames;
        return std::nullopt;
    }
    // Ends the newest capture of target `id` as a closed target ends it.
    void close(std::uint32_t id) {
        std::lock_guard lock(mutex);
        for (auto b = built.rbegin(); b != built.rend(); ++b)
            if (b->target && b->target->id == id) {
                *b->closed = true;
                return;
            }
    }
    // Delivers B, G, R, A bytes (what the screens ask the library for) to the capture of `id`.
    void deliver(std::uint32_t id, std::int32_t width, std::int32_t height, std::vector<std::uint8_t> bgra) {
        ASSERT_TRUE(eventually([&] { return capture_of(id).has_value(); })) << "no capture of target " << id;
        vidra::BGRAFrame frame;
        frame.width = width;
        frame.height = height;
        frame.data = std::move(bgra);
        ASSERT_TRUE(capture_of(id)->send(vidra::CaptureFrame{vidra::VideoFrame{std::move(frame)}}));
    }
};

vidra::CaptureTarget monitor_target(std::uint32_t id) {
    vidra::CaptureTarget t;
    t.kind = vidra::TargetKind::Display;
    t.title = "\\\\.\\DISPLAY" + std::to_string(id);
    t.id = id;
    t.raw_handle = id;
    return t;
}

struct ScreensApp : ::testing::Test {
    base::out::CaptureLines lines;
    std::shared_ptr<ScriptedSource> source = std::make_shared<ScriptedSource>();
    engine::App app;
    engine::Entity camera;

    ScreensApp() {
        app.insert_resource(engine::ManualClock{16ms, {}});
        app.insert_resource(
            ScriptedSource::capture(source, {monitor_target(1), monitor_target(2), monitor_target(3)}));
        app.insert_resource(data::AppState{});
        app.add_plugins(RenderingWindowManagerPlugin{});
        camera = world().spawn(engine::Camera{}, engine::Transform::from_xyz(0, 0, 5));
    }
    engine::World& world() { return app.world(); }
    void activate(RenderingWindow w) {
        world().trigger(data::ActivateMonitorTrigger{std::move(w)});
        world().flush();
    }
    void deactivate(std::uint32_t id) {
        world().trigger(data::DeactivateMonitorTrigger{window(id)});
        world().flush();
    }
    struct Screen {
        engine::Entity entity;
        engine::Transform transform;
        VideoRendererInfo info;
    };
    std::vector<Screen> screens() {
        std::vector<Screen> out;
        for (auto [e, t, info] :
             engine::Query<engine::Entity, const engine::Transform&, const VideoRendererInfo&>(world()))
            out.push_back({e, t, info});
        return out;
    }
    bool printed(const std::string& line) { return lines.contains(line); }
    std::size_t printed_count(const std::string& line) {
        std::size_t n = 0;
        for (const auto& l : lines.lines()) n += l == line ? 1u : 0u;
        return n;
    }
    std::size_t exits() {
        return engine::MessageRange<engine::AppExit>(&world().messages<engine::AppExit>(), &exit_cursor)
            .size();
    }
    std::uint64_t exit_cursor = 0;
};

// ---- sizes

struct SizeCase {
    std::uint32_t width, height;
    float fov;
    float world_width, world_height;
};

// Cases print as their values or names: a test's name is then the same in every run.
void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.width << 'x' << c.height << "_at_" << c.fov << "_degrees";
}

class WorldSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(WorldSize, LongerSideFollowsTheFieldOfView) {
    const auto& c = GetParam();
    const glm::vec2 size =
        screen_world_size({static_cast<float>(c.width), static_cast<float>(c.height)}, c.fov);
    EXPECT_FLOAT_EQ(size.x, c.world_width);
    EXPECT_FLOAT_EQ(size.y, c.world_height);
}

INSTANTIATE_TEST_SUITE_P(Screens, WorldSize,
                         ::testing::Values(SizeCase{1920, 1080, 45, 6.0f, 3.375f},
                                           SizeCase{1920, 1080, 90, 12.0f, 6.75f},
                                           SizeCase{1080, 1920, 45, 3.375f, 6.0f},
                                           SizeCase{1000, 1000, 30, 4.0f, 4.0f}));

TEST_F(ScreensApp, ANewScreenIsSizedByItsCaptureGreyAndFlat) {
    source->sizes[1] = {1920, 1080};
    auto& images = world().resource<engine::Assets<engine::Image>>();
    auto& meshes = world().resource<engine::Assets<engine::Mesh>>();
    auto capture = world().resource<ScreenCapture>();

    VideoRendererInfo known =
        create_video_renderer_info(images, meshes, window(1, 2560, 1440), 45.0f, std::nullopt, capture);
    EXPECT_TRUE(printed("Output frame size: 1920 x 1080, Rendering frame size: 2560 x 1440"));
    EXPECT_TRUE(printed("VideoDecoderSize: 6 x 3.375"));
    EXPECT_EQ(known.frame_width, 1920u);
    EXPECT_EQ(known.frame_height, 1080u);
    EXPECT_EQ(known.curvature, 0.0f);
    const engine::Image& image = images.at(known.image);
    EXPECT_EQ(image.width, 1920u);
    EXPECT_EQ(image.height, 1080u);
    ASSERT_EQ(image.rgba.size(), 1920u * 1080u * 4u);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4)
        ASSERT_EQ((std::array{image.rgba[i], image.rgba[i + 1], image.rgba[i + 2], image.rgba[i + 3]}),
                  (std::array<std::uint8_t, 4>{128, 128, 128, 255}));
    const engine::Mesh& mesh = meshes.at(known.mesh);
    for (const auto& p : mesh.positions) ASSERT_EQ(p.z, 0.0f) << "flat";

    VideoRendererInfo unknown =
        create_video_renderer_info(images, meshes, window(9, 1080, 1920), 45.0f, 0.5f, capture);
    EXPECT_TRUE(printed("Target not found for screen capture"));
    EXPECT_TRUE(printed("VideoDecoderSize: 3.375 x 6"));
    EXPECT_EQ(unknown.frame_width, 1080u);
    EXPECT_EQ(unknown.frame_height, 1920u);
    EXPECT_EQ(unknown.curvature, 0.5f);

    // A source without a size gets a picture of its own rather than an infinite screen.
    VideoRendererInfo empty =
        create_video_renderer_info(images, meshes, window(8, 0, 0), 45.0f, std::nullopt, capture);
    EXPECT_EQ(empty.world_width, 6.0f);
    EXPECT_EQ(empty.world_height, 3.375f);
    EXPECT_EQ(empty.frame_width, 1920u);

    // An absurd size from a message: the grey picture stays within what a texture can be, in the
    // source's shape; the screen's world size is the source's.
    VideoRendererInfo absurd = create_video_renderer_info(images, meshes, window(7, 4000000000u, 2000000000u),
                                                          45.0f, std::nullopt, capture);
    EXPECT_EQ(absurd.frame_width, 16384u);
    EXPECT_EQ(absurd.frame_height, 8192u);
    const engine::Image& placeholder = images.at(absurd.image);
    EXPECT_EQ(placeholder.rgba.size(), std::size_t{16384} * 8192 * 4);
    EXPECT_EQ(absurd.world_width, 6.0f);
    EXPECT_EQ(absurd.world_height, 3.0f);
}

TEST_F(ScreensApp, AFieldOfViewChangeResizesFromTheWindowsOwnSizeInPlace) {
    source->sizes[1] = {1280, 1024};  // capture size differs from the window's
    activate(window(1));
    auto before = screens().at(0).info;
    EXPECT_FLOAT_EQ(before.world_height, 6.0f * 1024.0f / 1280.0f);
    auto& meshes = world().resource<engine::Assets<engine::Mesh>>();
    const auto revision = meshes.revision(before.mesh);

    auto& info = world().component<VideoRendererInfo>(screens().at(0).entity);
    resize_video_renderer(info, 90.0f, meshes);
    EXPECT_FLOAT_EQ(info.world_width, 12.0f);
    EXPECT_FLOAT_EQ(info.world_height, 6.75f);
    EXPECT_EQ(info.mesh, before.mesh);
    EXPECT_EQ(meshes.revision(info.mesh), revision + 1);
    float max_x = 0.0f;
    for (const auto& p : meshes.at(info.mesh).positions) max_x = std::max(max_x, p.x);
    EXPECT_FLOAT_EQ(max_x, 6.0f);
}

// ---- activation

TEST_F(ScreensApp, TheScreenEntityShowsItsImageOnItsMeshAndCanBeMoved) {
    activate(window(1));
    ASSERT_EQ(screens().size(), 1u);
    const auto s = screens().at(0);
    const auto& mesh = world().component<engine::Mesh3d>(s.entity);
    const auto& material = world().component<engine::UnlitTexturedMaterial>(s.entity);
    const auto& renderer = world().component<VideoRenderer>(s.entity);
    EXPECT_EQ(mesh.mesh, s.info.mesh);
    EXPECT_EQ(material.texture, s.info.image);
    EXPECT_EQ(material.tint, glm::vec4(1.0f));
    EXPECT_EQ(renderer.image, s.info.image);
    EXPECT_TRUE(world().has<input::InputControllableEntity>(s.entity));
    EXPECT_TRUE(printed_count("Activating Monitor: " + jsonio::to_text(window(1))) == 1u);
}

struct PlacementCase {
    const char* name;
    std::vector<std::uint32_t> ids;  // activated in order
    float first_x;                   // where the first screen is put by hand
    std::vector<float> xs;           // the screens' x afterwards, in query order
};

void PrintTo(const PlacementCase& c, std::ostream* out) {
    *out << c.name;
}

class Placement : public ScreensApp, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(Placement, NewScreensGoRightOfTheRightMostOne) {
    const auto& c = GetParam();
    activate(window(c.ids[0]));
    world().component<engine::Transform>(screens()[0].entity).translation.x = c.first_x;
    for (std::size_t i = 1; i < c.ids.size(); ++i) activate(window(c.ids[i]));
    auto all = screens();
    ASSERT_EQ(all.size(), c.xs.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_NEAR(all[i].transform.translation.x, c.xs[i], 1e-5f) << i;
        EXPECT_EQ(all[i].transform.translation.y, 0.0f);
        EXPECT_EQ(all[i].transform.translation.z, 0.0f);
        EXPECT_EQ(all[i].transform.rotation, kScreenRotation);
        EXPECT_EQ(all[i].transform.scale, glm::vec3(1.0f));
        EXPECT_EQ(all[i].info.curvature, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, Placement,
    ::testing::Values(PlacementCase{"first_at_origin", {1}, 0.0f, {0.0f}},
                      PlacementCase{"a_row", {1, 2, 3}, 0.0f, {0.0f, 6.2f, 12.4f}},
                      PlacementCase{"after_a_moved_one", {1, 2}, -3.0f, {-3.0f, 3.2f}},
                      PlacementCase{"right_of_the_right_most", {1, 2, 3}, 20.0f, {20.0f, 26.2f, 32.4f}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ScreensApp, ActivatingAShownIdReplacesItsScreenInPlaceWithANewCapture) {
    activate(window(1));
    activate(window(2));
    auto& moved = world().component<engine::Transform>(screens()[1].entity);
    moved.translation = {1.0f, 2.0f, -3.0f};
    moved.scale = glm::vec3(2.0f);
    world().component<VideoRendererInfo>(screens()[1].entity).curvature = 0.7f;
    const auto old = screens()[1];
    const auto old_stop = world().component<VideoRenderer>(old.entity).stop_flag;
    ASSERT_TRUE(eventually([&] { return source->count() == 2; }));

    RenderingWindow again = window(2);
    again.friendly_name = "Renamed";
    activate(again);

    auto all = screens();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_FALSE(world().is_alive(old.entity));
    const auto& replacement = all[1];
    EXPECT_EQ(replacement.transform, old.transform);
    EXPECT_EQ(replacement.info.rendering_window.friendly_name, "Renamed");
    EXPECT_EQ(replacement.info.curvature, 0.0f) << "the replacement is flat";
    EXPECT_NE(replacement.info.image, old.info.image);
    EXPECT_FALSE(world().resource<engine::Assets<engine::Image>>().contains(old.info.image));
    EXPECT_FALSE(world().resource<engine::Assets<engine::Mesh>>().contains(old.info.mesh));
    EXPECT_TRUE(old_stop->load()) << "the old capture is told to end";
    EXPECT_TRUE(eventually([&] { return lines.contains("Stopping screen capture for monitor: Monitor 2"); }));
    EXPECT_TRUE(eventually([&] { return source->count() == 3; })) << "a new capture";
}

// ---- deactivation

struct DeactivateCase {
    const char* name;
    std::vector<std::uint32_t> shown;
    std::uint32_t removed;
    std::size_t left;
    bool ends;
};

void PrintTo(const DeactivateCase& c, std::ostream* out) {
    *out << c.name;
}

class Deactivation : public ScreensApp, public ::testing::WithParamInterface<DeactivateCase> {};

TEST_P(Deactivation, RemovesEveryScreenOfTheIdAndEndsWithTheLast) {
    const auto& c = GetParam();
    for (auto id : c.shown) {
        world().trigger(data::ActivateMonitorTrigger{window(id)});
        // Shown twice: the second activation of an id replaces, so spawn the twin by hand.
    }
    world().flush();
    if (c.shown.size() == 2 && c.shown[0] == c.shown[1]) {
        engine::CommandQueue queue;
        engine::Commands commands(world(), queue);
        auto& images = world().resource<engine::Assets<engine::Image>>();
        auto& meshes = world().resource<engine::Assets<engine::Mesh>>();
        spawn_screen(commands, engine::Transform{},
                     create_video_renderer(images, meshes, window(c.shown[0]), 45.0f, std::nullopt,
                                           world().resource<ScreenCapture>()));
        world().apply(queue);
    }
    const auto before = screens();
    lines.clear();
    deactivate(c.removed);

    EXPECT_EQ(screens().size(), c.left);
    // The capture threads print their own lines whenever they get to them.
    std::vector<std::string> observer_lines;
    for (const auto& l : lines.lines())
        if (l.rfind("Started screen capture", 0) != 0 && l.rfind("Stopping screen capture", 0) != 0)
            observer_lines.push_back(l);
    ASSERT_FALSE(observer_lines.empty());
    EXPECT_EQ(observer_lines.front(), "Monitor Deactivated: " + std::to_string(c.removed));
    std::size_t removing = 0;
    for (const auto& l : lines.lines()) removing += l.rfind("Removing Entity ", 0) == 0 ? 1u : 0u;
    EXPECT_EQ(removing, before.size() - c.left);
    for (const auto& s : before)
        if (s.info.rendering_window.id == c.removed) {
            EXPECT_FALSE(world().is_alive(s.entity));
            EXPECT_FALSE(world().resource<engine::Assets<engine::Image>>().contains(s.info.image));
        }
    EXPECT_EQ(printed("No Window to render, Closing ArSpace"), c.ends);
    EXPECT_EQ(exits(), c.ends ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Screens, Deactivation,
                         ::testing::Values(DeactivateCase{"one_of_two", {1, 2}, 1, 1, false},
                                           DeactivateCase{"shown_twice", {1, 1}, 1, 0, true},
                                           DeactivateCase{"not_shown", {1, 2}, 7, 2, false},
                                           DeactivateCase{"the_last", {3}, 3, 0, true},
                                           DeactivateCase{"none_shown", {}, 3, 0, true}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ScreensApp, TheLastScreenGoneEndsTheFrameLoop) {
    activate(window(1));
    world().trigger(data::DeactivateMonitorTrigger{window(1)});
    auto exit = app.run_frames(3);
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->is_success());
}

// ---- zoom out

TEST_F(ScreensApp, ZoomOutPutsTheCameraEightUnitsBeforeTheMeanOfTheScreens) {
    world().trigger(data::ZoomOutCameraTrigger{});
    world().flush();
    EXPECT_EQ(world().component<engine::Transform>(camera).translation, glm::vec3(0, 0, 5))
        << "no screens: unmoved";

    activate(window(1));
    activate(window(2));
    const glm::quat turned = glm::angleAxis(0.3f, glm::vec3(0, 1, 0));
    world().component<engine::Transform>(camera).rotation = turned;
    world().trigger(data::ZoomOutCameraTrigger{});
    world().flush();
    const auto& t = world().component<engine::Transform>(camera);
    EXPECT_NEAR(t.translation.x, 3.1f, 1e-5f);
    EXPECT_EQ(t.translation.y, 0.0f);
    EXPECT_EQ(t.translation.z, 8.0f);
    EXPECT_EQ(t.rotation, turned) << "rotation left to head tracking";
    EXPECT_EQ(printed_count("Zooming out camera"), 2u);

    world().spawn(engine::Camera{}, engine::Transform{});
    world().component<engine::Transform>(camera).translation = {};
    world().trigger(data::ZoomOutCameraTrigger{});
    world().flush();
    EXPECT_EQ(world().component<engine::Transform>(camera).translation, glm::vec3(0.0f))
        << "two cameras: none moves";
}

// ---- texture update

std::vector<std::uint8_t> pattern(std::size_t bytes) {
    std::vector<std::uint8_t> out(bytes);
    for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return out;
}

struct TextureCase {
    const char* name;
    std::uint32_t image_w, image_h;
    std::uint32_t frame_w, frame_h;
    std::size_t frame_bytes;
    std::uint32_t after_w, after_h;
    std::size_t copied;  // leading bytes of the frame now in the image
    const char* line;    // printed (empty: nothing)
};

void PrintTo(const TextureCase& c, std::ostream* out) {
    *out << c.name;
}

class TextureUpdate : public ScreensApp, public ::testing::WithParamInterface<TextureCase> {};

TEST_P(TextureUpdate, TheNewestFrameEntersTheImage) {
    const auto& c = GetParam();
    auto& images = world().resource<engine::Assets<engine::Image>>();
    auto image = images.add(engine::Image::filled(c.image_w, c.image_h, {0x80, 0x80, 0x80, 0xFF}));
    screens::VideoRenderer renderer{
        image, std::make_shared<screens::FrameSlot>(), std::make_shared<screens::StopFlag>(false), {}};
    auto slot = renderer.frame_slot;
    world().spawn(renderer, VideoRendererInfo{});
    const auto frame = pattern(c.frame_bytes);
    slot->put({frame, c.frame_w, c.frame_h});
    const auto generation = images.at(image).generation;
    app.update();

    const engine::Image& after = images.at(image);
    EXPECT_EQ(after.width, c.after_w);
    EXPECT_EQ(after.height, c.after_h);
    EXPECT_EQ(after.rgba.size(), std::size_t{c.after_w} * c.after_h * 4);
    ASSERT_GE(after.rgba.size(), c.copied);
    EXPECT_TRUE(
        std::equal(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(c.copied), after.rgba.begin()));
    if (c.copied > 0 || c.after_w != c.image_w) {
        EXPECT_GT(after.generation, generation);
    }
    if (*c.line) {
        EXPECT_EQ(printed_count(c.line), 1u);
    } else {
        // Capture threads of earlier screens may still be saying goodbye; nothing else speaks.
        for (const auto& l : lines.lines())
            EXPECT_EQ(l.rfind("Stopping screen capture for monitor: ", 0), 0u) << l;
    }
    EXPECT_FALSE(slot->has_frame());

    // No new frame: the image is left alone.
    const auto settled = images.at(image).generation;
    app.update();
    EXPECT_EQ(images.at(image).generation, settled);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, TextureUpdate,
    ::testing::Values(
        TextureCase{"same_size", 4, 2, 4, 2, 32, 4, 2, 32, ""},
        TextureCase{"size_mismatch", 4, 2, 4, 2, 28, 4, 2, 0,
                    "Size mismatch: texture 4x2 = 32 bytes, frame 28 bytes"},
        TextureCase{
            "resized", 1920, 1080, 1280, 720, std::size_t{1280} * 720 * 4, 1280, 720,
            std::size_t{1280} * 720 * 4,
            "Resized texture from 1920x1080 (8294400 bytes) to 1280x720 (3686400 bytes) to match frame size "
            "(frame: 3686400 bytes, expected: 3686400 bytes)"},
        TextureCase{"partial", 4, 2, 2, 2, 12, 2, 2, 12,
                    "Partial copy: copied 12 bytes (texture: 16 bytes, frame: 12 bytes)"},
        TextureCase{"partial_not_whole_pixels", 4, 2, 2, 2, 10, 2, 2, 0,
                    "Frame size mismatch: texture 2x2 = 16 bytes, frame 10 bytes"}),
    [](const auto& test) { return std::string(test.param.name); });

// A frame the capture lends is shown from its buffer, no copy made, and only its changed rows
// count as new; no frame, nothing new; a lent frame of another size resizes the image as any.
TEST_F(ScreensApp, ALentFrameIsShownWhereItLiesWithOnlyItsChangedRowsNew) {
    auto& images = world().resource<engine::Assets<engine::Image>>();
    auto image = images.add(engine::Image::filled(2, 3, {0x80, 0x80, 0x80, 0xFF}));
    screens::VideoRenderer renderer{
        image, std::make_shared<screens::FrameSlot>(), std::make_shared<screens::StopFlag>(false), {}};
    auto slot = renderer.frame_slot;
    world().spawn(renderer, VideoRendererInfo{});
    // B, G, R, X rows of 12 bytes (4 more than the pixels), owned by the "capture".
    auto buffer = std::make_shared<std::vector<std::uint8_t>>(
        std::vector<std::uint8_t>{10, 20, 30, 0, 11, 21, 31, 0, 9, 9, 9, 9,  //
                                  40, 50, 60, 0, 41, 51, 61, 0, 9, 9, 9, 9,  //
                                  70, 80, 90, 0, 71, 81, 91, 0, 9, 9, 9, 9});
    auto lent = [&](std::optional<vidra::RowRange> rows, std::uint32_t height = 3) {
        screens::ConvertedFrame frame;
        frame.width = 2;
        frame.height = height;
        frame.lent = std::shared_ptr<const std::uint8_t>(buffer, buffer->data());
        frame.stride = 12;
        frame.changed_rows = rows;
        return frame;
    };
    slot->put(lent(std::nullopt));
    auto before = images.at(image).generation;
    app.update();
    const engine::Image& shown = images.at(image);
    EXPECT_EQ(shown.first_row(), buffer->data()) << "shown from the capture's buffer";
    EXPECT_TRUE(shown.rgba.empty());
    EXPECT_EQ(engine::rgba_pixels(shown), (std::vector<std::uint8_t>{30, 20, 10, 255, 31, 21, 11, 255,  //
                                                                     60, 50, 40, 255, 61, 51, 41, 255,  //
                                                                     90, 80, 70, 255, 91, 81, 71, 255}));
    EXPECT_EQ(shown.changed_since(before), engine::RowRange::all());

    before = shown.generation;
    app.update();
    EXPECT_EQ(images.at(image).generation, before) << "no frame: nothing is new";
    slot->put(lent(vidra::RowRange{1, 2}));
    app.update();
    EXPECT_EQ(images.at(image).changed_since(before), (engine::RowRange{1, 2}));

    slot->put(lent(vidra::RowRange{0, 1}, 2));
    app.update();
    EXPECT_EQ(images.at(image).height, 2u);
    EXPECT_EQ(
        printed_count("Resized texture from 2x3 (24 bytes) to 2x2 (16 bytes) to match frame size (frame: 16 "
                      "bytes, expected: 16 bytes)"),
        1u);
    EXPECT_EQ(images.at(image).first_row(), buffer->data());
}

TEST_F(ScreensApp, AScreenWhoseImageLeftTheStoreLosesItsDescription) {
    activate(window(1));
    const auto s = screens().at(0);
    auto slot = world().component<VideoRenderer>(s.entity).frame_slot;
    world().resource<engine::Assets<engine::Image>>().remove(s.info.image);
    app.update();
    EXPECT_TRUE(world().has<VideoRendererInfo>(s.entity)) << "nothing happens without a frame";
    slot->put({pattern(16), 2, 2});
    app.update();
    EXPECT_TRUE(world().is_alive(s.entity));
    EXPECT_FALSE(world().has<VideoRendererInfo>(s.entity));
    EXPECT_FALSE(slot->has_frame()) << "the frame is dropped";
}

TEST_F(ScreensApp, CapturedFramesReachTheScreensImageAsRgba) {
    source->sizes[2] = {2, 1};
    activate(window(1));
    activate(window(2));
    ASSERT_TRUE(eventually([&] { return source->count() == 2; }));
    EXPECT_TRUE(source->capture_of(1) && source->capture_of(2))
        << "each screen captures its window's own target";
    auto second = screens().at(1);
    auto slot = world().component<VideoRenderer>(second.entity).frame_slot;
    // Pure red, then pure green, B, G, R, A as delivered: only the newest is shown.
    source->deliver(2, 2, 1, {0, 0, 255, 255, 0, 0, 255, 255});
    ASSERT_TRUE(eventually([&] { return slot->has_frame(); }));
    source->deliver(2, 2, 1, {0, 255, 0, 255, 0, 255, 0, 255});
    ASSERT_TRUE(eventually([&] {
        auto frame = slot->take();
        if (frame && frame->bytes[1] == 255) {
            slot->put(std::move(*frame));
            return true;
        }
        return false;
    }));
    app.update();
    const auto& image = world().resource<engine::Assets<engine::Image>>().at(second.info.image);
    EXPECT_EQ(image.rgba, (std::vector<std::uint8_t>{0, 255, 0, 255, 0, 255, 0, 255}));
    const auto& first = world().resource<engine::Assets<engine::Image>>().at(screens().at(0).info.image);
    EXPECT_EQ(first.width, 1920u) << "the other screen stays grey";
    EXPECT_EQ(first.rgba[0], 128);
}

// A monitor that leaves the monitor list and comes back with the same id, as the window shell
// reports it (its monitor entity removed, and spawned again).
TEST_F(ScreensApp, AScreenWhoseMonitorLeavesTurnsGreyAndCapturesItAgainOnceItIsBack) {
    auto listed = [](std::uint32_t id) {
        common_qov::MonitorInfo info;
        info.id = id;
        info.device_name = window(id).name;
        return info;
    };
    auto plugged = [&](std::uint32_t id) {
        engine::Monitor monitor;
        monitor.native_id = id;
        return world().spawn(monitor);
    };
    common_qov::ScriptedMonitorSystem monitors;
    monitors.monitor_list = {listed(1), listed(2)};
    world().insert_resource(MonitorSystemRef{&monitors});
    app.add_plugins(scene_plugins::PopupPlugin{});
    const engine::Entity first_monitor = plugged(1);
    plugged(2);
    source->sizes[1] = {2, 1};
    activate(window(1));
    activate(window(2));
    app.update();
    const Screen shown = screens().at(0);
    const auto& images = world().resource<engine::Assets<engine::Image>>();
    auto shows = [&](std::vector<std::uint8_t> rgba) {
        return eventually([&] {
            app.update();
            return images.at(shown.info.image).rgba == rgba;
        });
    };
    const std::vector<std::uint8_t> grey{128, 128, 128, 255, 128, 128, 128, 255};
    source->deliver(1, 2, 1, {0, 0, 255, 255, 0, 0, 255, 255});
    ASSERT_TRUE(shows({255, 0, 0, 255, 255, 0, 0, 255}));
    // A frame still waiting when the monitor goes is never shown.
    const auto waiting = world().component<VideoRenderer>(shown.entity).frame_slot;
    source->deliver(1, 2, 1, {0, 255, 0, 255, 0, 255, 0, 255});
    ASSERT_TRUE(eventually([&] { return waiting->has_frame(); }));

    monitors.monitor_list.erase(monitors.monitor_list.begin());
    world().despawn(first_monitor);
    app.update();
    EXPECT_TRUE(printed("Showing popup: Monitor disconnected: Monitor 1"));
    EXPECT_TRUE(shows(grey));
    for (int i = 0; i < 5; ++i) app.update();
    EXPECT_EQ(images.at(shown.info.image).rgba, grey);
    EXPECT_TRUE(eventually([&] { return lines.contains("Stopping screen capture for monitor: Monitor 1"); }));
    EXPECT_EQ(printed_count("Stopping screen capture for monitor: Monitor 2"), 0u)
        << "the other screen goes on";

    monitors.monitor_list.insert(monitors.monitor_list.begin(), listed(1));
    plugged(1);
    app.update();
    ASSERT_TRUE(eventually([&] { return source->count() == 3; })) << "a new capture of the monitor";
    source->deliver(1, 2, 1, {255, 0, 0, 255, 255, 0, 0, 255});
    EXPECT_TRUE(shows({0, 0, 255, 255, 0, 0, 255, 255}));
    EXPECT_EQ(printed_count("Showing popup: Monitor disconnected: Monitor 1"), 1u);
}

// The monitor list and the window shell's monitors of the tests below, changed together as the
// window shell reports the list.
struct ScreensFollowingMonitors : ScreensApp {
    common_qov::ScriptedMonitorSystem monitors;
    std::map<std::uint32_t, engine::Entity> shell;

    ScreensFollowingMonitors() {
        world().insert_resource(MonitorSystemRef{&monitors});
        app.add_plugins(scene_plugins::PopupPlugin{});
        list(1);
    }
    void list(std::uint32_t id, std::uint32_t width = 1920, std::uint32_t height = 1080, std::int32_t x = 0) {
        common_qov::MonitorInfo info;
        info.id = id;
        info.device_name = window(id).name;
        info.x = x;
        info.width = width;
        info.height = height;
        std::erase_if(monitors.monitor_list, [id](const auto& m) { return m.id == id; });
        monitors.monitor_list.push_back(info);
        engine::Monitor monitor;
        monitor.native_id = id;
        monitor.physical_position = {x, 0};
        monitor.physical_size = {width, height};
        if (auto it = shell.find(id); it != shell.end())
            world().insert(it->second, monitor);
        else
            shell[id] = world().spawn(monitor);
    }
    void unlist(std::uint32_t id) {
        std::erase_if(monitors.monitor_list, [id](const auto& m) { return m.id == id; });
        world().despawn(shell.at(id));
        shell.erase(id);
    }
    const VideoRenderer& renderer(engine::Entity screen) { return world().component<VideoRenderer>(screen); }
    // Frames until the screen's current capture thread has ended (bounded by real time).
    bool until_its_capture_ended(engine::Entity screen) {
        return eventually([&] {
            const auto& r = renderer(screen);
            return r.progress && r.progress->ended;
        });
    }
    bool shows(engine::Entity screen, const std::vector<std::uint8_t>& rgba) {
        const auto image = world().component<VideoRendererInfo>(screen).image;
        return eventually([&] {
            app.update();
            return world().resource<engine::Assets<engine::Image>>().at(image).rgba == rgba;
        });
    }
};

// A capture that ends by itself while its monitor stays listed, as when the monitor is switched
// off and on between two readings of the list: the screen captures its monitor again, with no
// popup. One that ends while the monitor is gone waits for the monitor.
TEST_F(ScreensFollowingMonitors, ACaptureThatEndsWhileItsMonitorIsListedIsStartedAgain) {
    activate(window(1));
    app.update();
    const engine::Entity screen = screens().at(0).entity;
    source->deliver(1, 2, 1, {0, 0, 255, 255, 0, 0, 255, 255});
    ASSERT_TRUE(shows(screen, {255, 0, 0, 255, 255, 0, 0, 255}));

    source->close(1);
    ASSERT_TRUE(eventually([&] {
        app.update();
        return source->count() == 2;
    })) << "a new capture of the monitor";
    source->deliver(1, 2, 1, {0, 255, 0, 255, 0, 255, 0, 255});
    EXPECT_TRUE(shows(screen, {0, 255, 0, 255, 0, 255, 0, 255}));
    EXPECT_FALSE(printed("Showing popup: Monitor disconnected: Monitor 1"));

    source->close(1);
    unlist(1);
    ASSERT_TRUE(until_its_capture_ended(screen));
    for (int i = 0; i < 1000; ++i) app.update();  // 16 s of frames
    EXPECT_EQ(source->count(), 2u) << "nothing to capture while the monitor is gone";
    EXPECT_TRUE(printed("Showing popup: Monitor disconnected: Monitor 1"));
    list(1);
    app.update();
    ASSERT_TRUE(eventually([&] { return source->count() == 3; }));
    source->deliver(1, 2, 1, {255, 0, 0, 255, 255, 0, 0, 255});
    EXPECT_TRUE(shows(screen, {0, 0, 255, 255, 0, 0, 255, 255}));
}

// A capture that cannot start while its monitor is listed is tried again after 0.5, 1, 2, 4 and
// then 8 s of frames, and says why only the first time; once it can start, the screen shows it.
TEST_F(ScreensFollowingMonitors, ACaptureThatCannotStartIsTriedAgainAtAWideningPaceAndSaysSoOnce) {
    std::atomic<bool> refuse{true};
    std::atomic<std::size_t> builds{0};
    auto& capture = world().resource<ScreenCapture>();
    capture.backend.build_capturer =
        [&, build = capture.backend.build_capturer](
            vidra::CaptureOptions options) -> base::Result<vidra::Capturer, vidra::CaptureError> {
        ++builds;
        if (refuse) return base::make_unexpected(vidra::CaptureError::NotSupported);
        return build(std::move(options));
    };
    activate(window(1));
    const engine::Entity screen = screens().at(0).entity;
    // Each frame waits for the capture it started to end, so frame time alone paces the starts.
    std::vector<engine::Duration> tried;  // the frame time of each start
    auto note_starts = [&] {
        if (!until_its_capture_ended(screen)) return false;
        while (tried.size() < builds) tried.push_back(world().resource<engine::Time>().real_elapsed());
        return true;
    };
    ASSERT_TRUE(note_starts());
    for (int frame = 0; frame < 16 * 60; ++frame) {  // 15.36 s
        app.update();
        ASSERT_TRUE(note_starts());
    }
    std::vector<double> gaps;
    for (std::size_t i = 1; i < tried.size(); ++i) gaps.push_back(engine::as_secs(tried[i] - tried[i - 1]));
    ASSERT_EQ(gaps.size(), 4u) << "starts at 0, 0.5, 1.5, 3.5, 7.5 s; the next at 15.5 s";
    const double want[] = {0.5, 1.0, 2.0, 4.0};
    for (std::size_t i = 0; i < gaps.size(); ++i) EXPECT_NEAR(gaps[i], want[i], 0.05) << "gap " << i;
    EXPECT_EQ(printed_count("Failed to build capturer: NotSupported"), 1u);

    refuse = false;
    // The frame that starts the capture is known by the screen's new progress; the capture then
    // reaches the source on its own thread, which the frames do not wait for.
    const auto refused = renderer(screen).progress;
    engine::Duration started{};
    ASSERT_TRUE(eventually([&] {
        app.update();
        started = world().resource<engine::Time>().real_elapsed();
        return renderer(screen).progress != refused;
    }));
    ASSERT_TRUE(eventually([&] { return source->count() == 1; }));
    // Each end is seen a frame after it, and each start waits for a frame: a few frames late.
    EXPECT_NEAR(engine::as_secs(started - tried.front()), 15.5, 0.2);
    source->deliver(1, 2, 1, {0, 0, 255, 255, 0, 0, 255, 255});
    EXPECT_TRUE(shows(screen, {255, 0, 0, 255, 255, 0, 0, 255}));
    EXPECT_EQ(printed_count("Started screen capture for monitor: Monitor 1"), 1u);
}

// A monitor listed at another size (a new mode) keeps its place in the list: its screen keeps
// the picture it has, and a new capture, whose box is the monitor's new size, replaces the old.
TEST_F(ScreensFollowingMonitors, AMonitorListedAtAnotherSizeIsCapturedAnew) {
    activate(window(1));
    app.update();
    const engine::Entity screen = screens().at(0).entity;
    source->deliver(1, 2, 1, {0, 0, 255, 255, 0, 0, 255, 255});
    ASSERT_TRUE(shows(screen, {255, 0, 0, 255, 255, 0, 0, 255}));
    const auto first = renderer(screen).stop_flag;

    list(1, 1280, 720);
    app.update();
    ASSERT_TRUE(eventually([&] { return source->count() == 2; }));
    EXPECT_TRUE(first->load()) << "the old capture is told to end";
    EXPECT_TRUE(shows(screen, {255, 0, 0, 255, 255, 0, 0, 255})) << "no grey meanwhile";
    source->deliver(1, 2, 1, {0, 255, 0, 255, 0, 255, 0, 255});
    EXPECT_TRUE(shows(screen, {0, 255, 0, 255, 0, 255, 0, 255}));
    EXPECT_FALSE(printed("Showing popup: Monitor disconnected: Monitor 1"));

    // Moved, not resized: the capture follows it as it is.
    list(1, 1280, 720, 100);
    for (int i = 0; i < 5; ++i) app.update();
    EXPECT_EQ(source->count(), 2u);
}

}  // namespace
