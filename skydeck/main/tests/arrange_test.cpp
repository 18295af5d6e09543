// Arranging screens in the composed renderer: grids, resets, saved layouts, the desktop's
// display positions that follow them, and the selection with its outline.
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include <algorithm>
#include <map>

#include "fixture.hpp"
#include "skydeck/data/app_state.hpp"
#include "skydeck/data/triggers.hpp"
#include "skydeck/scene_plugins/screens/highlight.hpp"
#include "skydeck/scene_plugins/screens/rendering_window_manager.hpp"

namespace {

using namespace skydeck;
using skydeck::testing::glasses_window;
using skydeck::testing::near;
using skydeck::testing::Renderer;

// The scene set up (one camera, no screens), the desktop's three monitors movable.
struct Arranging : ::testing::Test {
    Renderer r;
    explicit Arranging(const records::CliArgs& cli = {}) : r(cli) {
        for (const auto& m : r.monitors.monitor_list) {
            r.monitors.devices.push_back(
                {m.device_name, "Dummy", common_qov::kDisplayDeviceAttachedToDesktop});
            r.monitors.settings[m.device_name] = common_qov::DisplayMode{m.x, m.y, 0, {}};
        }
        r.shell->connect_monitor(skydeck::testing::engine_monitor(1, 0, "A"));
        r.app.update();
        std::vector<engine::Entity> all;
        for (auto e : engine::Query<engine::Entity, engine::With<screens::VideoRendererInfo>>(r.world()))
            all.push_back(e);
        for (auto e : all) r.world().despawn(e);
        r.monitors.calls.clear();
        r.lines.clear();
    }
    template <class T>
    void raise(T trigger) {
        r.world().trigger(std::move(trigger));
        r.world().flush();
    }
    struct Screen {
        engine::Entity entity;
        engine::Transform transform;
        screens::VideoRendererInfo info;
    };
    std::vector<Screen> shown() {
        std::vector<Screen> out;
        for (auto [e, t, info] :
             engine::Query<engine::Entity, const engine::Transform&, const screens::VideoRendererInfo&>(
                 r.world()))
            out.push_back({e, t, info});
        return out;
    }
    std::map<std::uint32_t, glm::vec3> places() {
        std::map<std::uint32_t, glm::vec3> out;
        for (const auto& s : shown()) out[s.info.rendering_window.id] = s.transform.translation;
        return out;
    }
    glm::vec3 camera() {
        glm::vec3 at{-1000.0f};
        for (const engine::Transform& t :
             engine::Query<const engine::Transform&, engine::With<engine::Camera>>(r.world()))
            at = t.translation;
        return at;
    }
    // Monitor id to the desktop position the sync stored for it.
    std::map<std::uint32_t, std::pair<std::int32_t, std::int32_t>> desktop() {
        std::map<std::uint32_t, std::pair<std::int32_t, std::int32_t>> out;
        for (const auto& call : r.monitors.calls)
            for (const auto& m : r.monitors.monitor_list)
                if (call.device == m.device_name) out[m.id] = {call.x, call.y};
        return out;
    }
    std::size_t line_index(const std::string& line) {
        auto lines = r.printed();
        return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
    }
};

TEST_F(Arranging, AGridOfThreeIsAnArcThenTheDesktopFollowsAndTheCameraFramesIt) {
    raise(data::ActivateFixedDisplaySetupTrigger{
        {glasses_window(1), glasses_window(2), glasses_window(3)}, 1, 3});
    auto at = places();
    ASSERT_EQ(at.size(), 3u);
    EXPECT_TRUE(near(at[1], {1.5f, 0.0f, 0.05f}));
    EXPECT_TRUE(near(at[2], {6.1f, 0.0f, -2.5f}));
    EXPECT_TRUE(near(at[3], {10.7f, 0.0f, 0.05f}));
    for (const auto& line :
         {"Activating Fixed Display Setup: (1, 3)", "Arranging 3 monitors in grid",
          "Creating new monitor 2 at grid position", "Grid setup completed with 3 monitors"})
        EXPECT_TRUE(r.lines.contains(line)) << line;
    // The sync and the zoom-out run after the arrangement, in that order, and see all of it.
    EXPECT_LT(line_index("Grid setup completed with 3 monitors"), line_index("Syncing display positions"));
    EXPECT_LT(line_index("Syncing display positions"), line_index("Zooming out camera"));
    EXPECT_EQ(desktop(), (std::map<std::uint32_t, std::pair<std::int32_t, std::int32_t>>{
                             {1, {0, 0}}, {2, {1920, 0}}, {3, {3840, 0}}}));
    EXPECT_TRUE(near(camera(), {6.1f, 0.0f, (0.05f - 2.5f + 0.05f) / 3.0f + 8.0f}));
}

TEST_F(Arranging, ScreensAlreadyShownJoinTheGridAndMove) {
    raise(data::ActivateMonitorTrigger{glasses_window(3)});
    const engine::Entity third = shown().at(0).entity;
    raise(data::ActivateFixedDisplaySetupTrigger{{glasses_window(1)}, 2, 2});
    EXPECT_TRUE(r.lines.contains("Adding existing monitor 3 to grid arrangement"));
    EXPECT_TRUE(r.lines.contains("Rearranging existing monitor 3 to grid position"));
    auto now = shown();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0].entity, third);  // the same screen, moved
    EXPECT_TRUE(near(now[0].transform.translation, {6.1f, 0.0f, 0.0f}));
    EXPECT_TRUE(near(places()[1], {0.0f, 0.0f, 0.0f}));
}

TEST_F(Arranging, AGridWithoutColumnsDoesNothing) {
    raise(data::ActivateFixedDisplaySetupTrigger{{glasses_window(1)}, 1, 0});
    EXPECT_TRUE(r.lines.contains("Grid of 1 rows by 0 columns has no cells"));
    EXPECT_TRUE(shown().empty());
    EXPECT_FALSE(r.lines.contains("Syncing display positions"));
}

TEST_F(Arranging, ResetMakesASquareGridOfTheScreensShown) {
    for (std::uint32_t id : {1u, 2u, 3u}) raise(data::ActivateMonitorTrigger{glasses_window(id)});
    raise(data::ResetDisplaysTrigger{});
    EXPECT_TRUE(r.lines.contains("Resetting displays with 2 rows and 2 columns"));
    auto at = places();
    ASSERT_EQ(at.size(), 3u);
    EXPECT_TRUE(near(at[1], {0.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(near(at[2], {6.1f, 0.0f, 0.0f}));
    EXPECT_TRUE(near(at[3], {0.0f, -3.425f, 0.0f}));
    // Two rows on the desktop too: the upper row above the lower one.
    EXPECT_EQ(desktop(), (std::map<std::uint32_t, std::pair<std::int32_t, std::int32_t>>{
                             {1, {0, -1080}}, {2, {1920, -1080}}, {3, {0, 0}}}));
}

struct ArrangingWithFixedGrid : Arranging {
    static records::CliArgs cli() {
        records::CliArgs c;
        c.fixed_row_column = {{1, 3}};
        return c;
    }
    ArrangingWithFixedGrid() : Arranging(cli()) {}
};

TEST_F(ArrangingWithFixedGrid, ResetKeepsTheStartUpGrid) {
    for (std::uint32_t id : {1u, 2u, 3u}) raise(data::ActivateMonitorTrigger{glasses_window(id)});
    raise(data::ResetDisplaysTrigger{});
    EXPECT_TRUE(r.lines.contains("Resetting displays with 1 rows and 3 columns"));
    EXPECT_TRUE(near(places()[2], {6.1f, 0.0f, -2.5f}));
}

common_qov::ArDisplaySetupState saved(std::uint32_t width, std::uint32_t height, common_qov::Vec3 at,
                                      float curvature) {
    common_qov::ArDisplaySetupState s;
    s.rendering_window = glasses_window(99);
    s.rendering_window.width = width;
    s.rendering_window.height = height;
    s.transform.translation = at;
    s.transform.rotation = {1.0f, 0.0f, 0.0f, -4.371139e-8f};
    s.curvature = curvature;
    return s;
}

TEST_F(Arranging, ASavedLayoutComesBackOnTheMonitorsOfNow) {
    auto wide = glasses_window(7);
    wide.width = 2560;
    wide.height = 1440;
    raise(data::ActivateArSpaceDisplaySetupTrigger{
        "Desk",
        {saved(2560, 1440, {-4.0f, 1.0f, -2.0f}, 0.5f), saved(1920, 1080, {4.0f, 1.0f, -2.0f}, 0.0f)},
        {glasses_window(1), wide}});
    auto now = shown();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0].info.rendering_window.id, 7u);
    EXPECT_EQ(now[0].info.curvature, 0.5f);
    EXPECT_TRUE(near(now[0].transform.translation, {-4.0f, 1.0f, -2.0f}));
    EXPECT_EQ(now[1].info.rendering_window.id, 1u);
    EXPECT_TRUE(near(now[1].transform.translation, {4.0f, 1.0f, -2.0f}));
    EXPECT_TRUE(r.lines.contains("Zooming out camera"));
    EXPECT_TRUE(near(camera(), {0.0f, 1.0f, 6.0f}));
}

TEST_F(Arranging, ASavedLayoutWithTooFewMonitorsShowsNothing) {
    raise(data::ActivateArSpaceDisplaySetupTrigger{
        "Desk",
        {saved(1920, 1080, {0, 0, 0}, 0.0f), saved(1920, 1080, {6, 0, 0}, 0.0f)},
        {glasses_window(1)}});
    EXPECT_TRUE(shown().empty());
    EXPECT_TRUE(r.lines.contains("Display setup needs 2 monitors but 1 are connected: nothing restored"));
}

TEST_F(Arranging, SyncWithOneScreenChangesNothing) {
    raise(data::ActivateMonitorTrigger{glasses_window(2)});
    raise(data::SyncDisplayPositionsTrigger{});
    EXPECT_TRUE(r.lines.contains("Not enoughArSpace positions to sync"));
    EXPECT_TRUE(r.monitors.calls.empty());
}

TEST_F(Arranging, APressedScreenIsSelectedAndOutlined) {
    raise(data::ActivateMonitorTrigger{glasses_window(2)});
    const engine::Entity screen = shown().at(0).entity;
    auto outlines = [&] {
        return engine::Query<engine::Entity, engine::With<screens::SelectionOutline>>(r.world()).count();
    };
    r.app.update();
    EXPECT_EQ(outlines(), 0u);
    r.world().trigger_targets(
        engine::Pointer<engine::Press>{screen, engine::Entity::placeholder(), {}, {}, {}}, screen);
    EXPECT_EQ(r.world().resource<data::AppState>().selected_display, std::optional<engine::Entity>(screen));
    r.app.update();
    EXPECT_EQ(outlines(), 1u);
    raise(data::DeactivateMonitorTrigger{glasses_window(2)});
    r.app.update();
    EXPECT_EQ(outlines(), 0u);
}

}  // namespace
