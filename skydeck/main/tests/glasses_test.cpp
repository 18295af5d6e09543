// The glasses manager inside the composed renderer, with the test as the bridge's worker: the
// start-up events, head tracking around a recentering, and calibration reaching the UI link.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "ar_bridge/quat.hpp"
#include "fixture.hpp"
#include "skydeck/scene_plugins/glasses/glasses_manager.hpp"
#include "skydeck/scene_plugins/ui_connector.hpp"

namespace {

using namespace skydeck;
using skydeck::testing::Renderer;

struct GlassesInScene : ::testing::Test {
    Renderer r;
    GlassesInScene() {
        r.shell->connect_monitor(skydeck::testing::engine_monitor(1, 0, "A"));
        r.app.update();
        for (std::uint32_t id : {21u, 22u})
            r.world().trigger(data::ActivateMonitorTrigger{skydeck::testing::glasses_window(id)});
        r.app.update();
    }
    void send(glasses::FusionEvent e) { ASSERT_TRUE(r.bridge.events->try_send(std::move(e))); }
    engine::Transform& camera() {
        return *engine::Query<engine::Transform&, engine::With<engine::Camera>>(r.world()).single();
    }
    data::GlassState& state() { return r.world().resource<glasses::GlassStatePersistent>().get_mut(); }
    void tap(base::KeyCode key) {
        r.shell->press_key(key);
        r.app.update();
        r.shell->release_key(key);
        r.app.update();
    }
};

void expect_same_rotation(const glm::quat& a, const ar_bridge::Quat& b) {
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f);
}

TEST_F(GlassesInScene, StartUpEventsGiveTheStateThenTheRecenteredHeadTurnsTheCamera) {
    send(ar_bridge::GlassConnected{"Rokid Max"});
    send(ar_bridge::Calibrated{true});
    r.app.update();  // one frame holds many fixed steps: both passes of the start
    ASSERT_TRUE(r.world().has_resource<glasses::GlassStatePersistent>());
    EXPECT_TRUE(state().is_calibrated);
    EXPECT_EQ(r.printed_count("Showing popup: Glasses connected"), 1u);
    EXPECT_EQ(r.printed_count("Adding pending fusion event to query: Calibrated(true)"), 1u);
    EXPECT_TRUE(std::filesystem::exists(r.storage() / "glasses_state_rokid_max.json"));

    const ar_bridge::Quat looking = ar_bridge::quat_y(0.3f) * ar_bridge::quat_x(0.1f);
    send(ar_bridge::UpdateImu{looking});
    r.app.update();
    tap(base::KeyCode::KeyR);  // recenter on the next screen: this head pose is straight ahead now
    const glm::quat base = camera().rotation;
    const glm::vec3 at = camera().translation;
    EXPECT_EQ(state().glasses_reference, (data::Quat{looking.x, looking.y, looking.z, looking.w}));

    state().yaw_sensitivity = 2.0f;
    send(ar_bridge::UpdateImu{looking * ar_bridge::quat_y(0.25f)});  // 0.5 rad to the left
    r.app.update();
    const ar_bridge::Quat expected =
        ar_bridge::Quat{base.x, base.y, base.z, base.w} * ar_bridge::quat_y(0.5f);
    expect_same_rotation(camera().rotation, expected);
    EXPECT_EQ(camera().translation, at);

    send(ar_bridge::Error{"ReadError: PacketTimeout"});
    send(ar_bridge::GlassDisconnected{"Rokid Max"});
    r.app.update();
    EXPECT_FALSE(r.world().has_resource<glasses::GlassStatePersistent>());
    EXPECT_EQ(r.printed_count("Showing popup: ReadError: PacketTimeout"), 1u);
    EXPECT_EQ(r.printed_count("Showing popup: Glasses disconnected"), 1u);
}

// A head orientation that reaches the bridge after the frame's fixed steps (here from a system
// of the frame's update) still turns the camera before that frame is drawn.
TEST_F(GlassesInScene, AnOrientationAfterTheFixedStepsTurnsTheCameraOfTheSameFrame) {
    send(ar_bridge::GlassConnected{"Rokid Max"});
    r.app.update();
    ASSERT_TRUE(r.world().has_resource<glasses::GlassStatePersistent>());
    struct Late {
        std::optional<ar_bridge::Quat> pose;
    };
    r.world().insert_resource(Late{});
    auto* events = &*r.bridge.events;
    r.app.add_systems(engine::Update, [events](engine::ResMut<Late> late) {
        if (late->pose) (void)events->try_send(ar_bridge::UpdateImu{*late->pose});
        late->pose.reset();
    });
    const glm::quat before = camera().rotation;
    const ar_bridge::Quat turned = ar_bridge::quat_y(0.2f);
    r.world().resource<Late>().pose = turned;
    r.app.update();
    expect_same_rotation(camera().rotation, turned);
    EXPECT_NE(camera().rotation, before);
    EXPECT_EQ(state().quat, (data::Quat{turned.x, turned.y, turned.z, turned.w}));
    // The fixed steps of the next frame find the queue empty and leave the pose as it is.
    r.app.update();
    expect_same_rotation(camera().rotation, turned);
}

TEST_F(GlassesInScene, CalibrationMessagesReachTheUiLink) {
    send(ar_bridge::CalibrationStarted{true});
    r.app.update();
    send(ar_bridge::CalibrationProgress{0.5f});
    r.app.update();
    std::vector<std::string> shown;
    for (const auto& text :
         engine::Query<const engine::Text&, engine::With<glasses::CalibrationProgress>>(r.world()))
        shown.push_back(text.text);
    EXPECT_EQ(shown, std::vector<std::string>{"Calibrating 50%"});
    send(ar_bridge::CalibrationStarted{false});
    r.app.update();
    EXPECT_EQ(r.count<glasses::CalibrationProgress>(), 0u);
    using MessageKind = records::ClientMessage::Kind;
    EXPECT_EQ(
        r.world().resource<scene_plugins::LocalSocket>().pending->items,
        (std::vector<records::ClientMessage>{records::ClientMessage::of(MessageKind::CalibrationStarted),
                                             records::ClientMessage::of(MessageKind::CalibrationComplete)}));
}

}  // namespace
