// Recentering on a screen and timed popups.
#include <gtest/gtest.h>

#include <functional>

#include <glm/gtc/epsilon.hpp>

#include "common_qov/persistent_init.hpp"
#include "fixture.hpp"
#include "skydeck/data/triggers.hpp"
#include "skydeck/scene_plugins/glasses/glasses_manager.hpp"
#include "skydeck/scene_plugins/popup.hpp"
#include "skydeck/scene_plugins/recenter.hpp"
#include "skydeck/scene_plugins/ui_connector.hpp"

namespace {

using namespace skydeck;
using namespace skydeck::scene_plugins;
using namespace std::chrono_literals;
using base::KeyCode;
using skydeck::testing::near;
using skydeck::testing::Renderer;

// The scene set up (one camera) with three screens in a row at x = 0, 6.2 and 12.4, facing +z.
struct Recentering : ::testing::Test {
    Renderer r;
    Recentering() {
        r.shell->connect_monitor(skydeck::testing::engine_monitor(1, 0, "A"));
        r.app.update();
        clear_screens();
        for (std::uint32_t id : {21u, 22u, 23u})
            r.world().trigger(data::ActivateMonitorTrigger{skydeck::testing::glasses_window(id)});
        r.app.update();
    }
    void clear_screens() {
        std::vector<engine::Entity> all;
        for (auto e : engine::Query<engine::Entity, engine::With<screens::VideoRendererInfo>>(r.world()))
            all.push_back(e);
        for (auto e : all) r.world().despawn(e);
    }
    glm::vec3 camera() {
        return (*engine::Query<const engine::Transform&, engine::With<engine::Camera>>(r.world()).single())
            .translation;
    }
    void tap(KeyCode key) {
        r.shell->press_key(key);
        r.app.update();
        r.shell->release_key(key);
        r.app.update();
    }
    // The camera 5 units in front of the screen at x (screens face +z).
    static glm::vec3 before(float x) { return {x, 0.0f, 5.0f}; }
};

TEST_F(Recentering, TheKeyStepsThroughTheScreensInOrder) {
    tap(KeyCode::KeyR);
    EXPECT_TRUE(near(camera(), before(6.2f)));
    tap(KeyCode::KeyR);
    EXPECT_TRUE(near(camera(), before(12.4f)));
    tap(KeyCode::KeyR);
    EXPECT_TRUE(near(camera(), before(0)));
    // Looking back at the screen's centre.
    auto t = *engine::Query<const engine::Transform&, engine::With<engine::Camera>>(r.world()).single();
    EXPECT_TRUE(near(t.forward(), {0, 0, -1}));
}

TEST_F(Recentering, DigitsChooseAndAHotkeyStepsFromThere) {
    glm::vec3 start = camera();
    tap(KeyCode::Digit5);  // only three screens
    EXPECT_TRUE(near(camera(), start));
    tap(KeyCode::Digit2);
    EXPECT_TRUE(near(camera(), before(6.2f)));
    r.shell->press_key(KeyCode::Digit1);
    r.send(input::HotKeyEvent{hotkey::HotkeyAction::Recenter});
    r.app.update();
    EXPECT_TRUE(near(camera(), before(6.2f))) << "digit 1 sets index 0, the hotkey steps to 1";
}

TEST_F(Recentering, NothingWhileTheMenuWantsInput) {
    glm::vec3 start = camera();
    r.world().resource<engine::UiPassWants>().wants_mouse = true;
    tap(KeyCode::Digit3);
    tap(KeyCode::KeyR);
    EXPECT_TRUE(near(camera(), start));
}

TEST_F(Recentering, HotkeyWithoutScreensDoesNothingAndStaysUnread) {
    clear_screens();
    glm::vec3 start = camera();
    r.send(input::HotKeyEvent{hotkey::HotkeyAction::Recenter});
    r.app.update();
    EXPECT_TRUE(near(camera(), start));
    r.world().trigger(data::ActivateMonitorTrigger{skydeck::testing::glasses_window(30)});
    r.world().trigger(data::ActivateMonitorTrigger{skydeck::testing::glasses_window(31)});
    r.app.update();
    EXPECT_TRUE(near(camera(), before(6.2f))) << "the hotkey left unread is read once screens exist";
}

TEST_F(Recentering, TheHeadPoseOfTheMomentBecomesStraightAhead) {
    // The orientation lives in memory only: set it on the loaded resource.
    r.world().insert_resource(common_qov::init_persistent("glasses_state_test", data::GlassState{}));
    data::GlassState state;
    state.quat = {0.0f, 0.38268343f, 0.0f, 0.9238795f};
    r.world().resource<glasses::GlassStatePersistent>().get_mut().quat = state.quat;
    tap(KeyCode::Digit3);
    const auto& glass = r.world().resource<glasses::GlassStatePersistent>().get();
    EXPECT_EQ(glass.glasses_reference, state.quat);
    auto rotation =
        (*engine::Query<const engine::Transform&, engine::With<engine::Camera>>(r.world()).single()).rotation;
    EXPECT_EQ(glass.camera_base_rotation, (common_qov::Quat{rotation.x, rotation.y, rotation.z, rotation.w}));
}

// ---- popups

TEST(Popups, EachLivesTwoSecondsOfFrameTime) {
    Renderer r;
    r.app.update();
    r.world().trigger(data::ShowPopupTrigger{"Glasses connected"});
    r.app.run_frames(5);  // 0.5 s later a second one
    r.world().trigger(data::ShowPopupTrigger{""});
    EXPECT_EQ(r.printed_count("Showing popup: Glasses connected"), 1u);
    EXPECT_EQ(r.printed_count("Showing popup: "), 1u);
    EXPECT_EQ(r.count<Popup>(), 2u);
    r.app.run_frames(15);
    EXPECT_EQ(r.count<Popup>(), 1u) << "the first expired after 20 frames of 100 ms";
    // Paused virtual time: nothing expires.
    r.world().resource<engine::Time>().pause();
    r.app.run_frames(30);
    EXPECT_EQ(r.count<Popup>(), 1u);
    r.world().resource<engine::Time>().unpause();
    r.app.run_frames(5);
    EXPECT_EQ(r.count<Popup>(), 0u);
}

// A popup raised by a system earlier in the frame (the UI app's ShowPopup, the glasses in the
// fixed steps) starts counting with the next frame: the time step of the frame that raised it
// went by before it existed.
TEST(Popups, RaisedDuringAFrameLiveTwoFullSeconds) {
    struct Source {
        const char* name;
        std::function<void(Renderer&)> raise;
    };
    const Source sources[] = {
        {"ui_app",
         [](Renderer& r) {
             r.world().resource<LocalSocket>().incoming->items.push_back(
                 ServerMessage::show_popup("From the UI"));
         }},
        {"glasses",
         [](Renderer& r) { (void)r.bridge.events->try_send(ar_bridge::Error{"ReadError: PacketTimeout"}); }},
    };
    for (const auto& source : sources) {
        Renderer r;
        r.app.update();
        source.raise(r);
        r.app.update();  // raised and spawned in this frame
        ASSERT_EQ(r.count<Popup>(), 1u) << source.name;
        r.app.run_frames(19);  // 1.9 s of frame time since
        EXPECT_EQ(r.count<Popup>(), 1u) << source.name;
        r.app.update();  // 2.0 s
        EXPECT_EQ(r.count<Popup>(), 0u) << source.name;
    }
}

TEST(Popups, PlacedFiftyPixelsFromTheLowerLeftCorner) {
    Renderer r;
    r.world().trigger(data::ShowPopupTrigger{"Hi"});
    auto popup =
        engine::Query<const engine::Node&, const engine::Text&, engine::With<Popup>>(r.world()).single();
    ASSERT_TRUE(popup);
    const auto& [node, text] = *popup;
    EXPECT_EQ(node.position_type, engine::PositionType::Absolute);
    EXPECT_EQ(node.left, engine::Val(50));
    EXPECT_EQ(node.bottom, engine::Val(50));
    EXPECT_EQ(text.text, "Hi");
}

}  // namespace
