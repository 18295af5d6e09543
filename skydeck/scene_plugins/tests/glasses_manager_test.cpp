#include "skydeck/scene_plugins/glasses/glasses_manager.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "ar_bridge/quat.hpp"
#include "base/log.hpp"
#include "base/out.hpp"
#include "common_qov/storage_manager.hpp"
#include "jsonio/jsonio.hpp"
#include "skydeck/data/triggers.hpp"
#include "testsupport/temp_env.hpp"

namespace {

using namespace skydeck;
using namespace skydeck::glasses;
using records::ClientMessage;
namespace fs = std::filesystem;

struct Popups {
    std::vector<std::string> texts;
};
struct SentToUi {
    std::vector<ClientMessage::Kind> kinds;
};
struct FixedSteps {
    int count = 0;
};

// The manager alone in an engine app on a manual clock of one fixed step a frame, with the
// test holding the worker's ends of the bridge.
struct Manager : ::testing::Test {
    testsupport::TempEnv env;
    base::out::CaptureLines lines;
    base::log::Capture logs;
    std::optional<base::Sender<FusionEvent>> worker_events;
    std::optional<base::Receiver<FusionCommand>> worker_commands;
    engine::App app;
    engine::Entity camera_a, camera_b, other;

    Manager() {
        auto [command_tx, command_rx] = base::bounded<FusionCommand>(ar_bridge::kCommandCapacity);
        auto [event_tx, event_rx] = base::bounded<FusionEvent>(ar_bridge::kEventCapacity);
        worker_commands.emplace(std::move(command_rx));
        worker_events.emplace(std::move(event_tx));
        app.insert_resource(engine::ManualClock{std::chrono::milliseconds(2), {}});
        app.insert_resource(ArBridge::from_channels(std::move(command_tx), std::move(event_rx)));
        app.insert_resource(Popups{});
        app.insert_resource(SentToUi{});
        app.insert_resource(FixedSteps{});
        app.add_plugins(GlassesManagerPlugin{});
        app.add_observer([](engine::On<data::ShowPopupTrigger> t, engine::ResMut<Popups> p) {
            p->texts.push_back(t->text);
        });
        app.add_systems(engine::Update,
                        [](engine::MessageReader<ClientMessage> r, engine::ResMut<SentToUi> s) {
                            for (const auto& m : r.read()) s->kinds.push_back(m.kind);
                        });
        app.add_systems(engine::FixedPostUpdate, [](engine::ResMut<FixedSteps> s) { ++s->count; });
        engine::Transform at = engine::Transform::from_xyz(1, 2, 3);
        camera_a = world().spawn(engine::Camera{}, at);
        camera_b = world().spawn(engine::Camera{}, at);
        other = world().spawn(at);
    }

    engine::World& world() { return app.world(); }

    void send(FusionEvent event) { ASSERT_TRUE(worker_events->try_send(std::move(event))); }

    // Runs frames until exactly one more fixed step has run.
    void pass() {
        const int before = world().resource<FixedSteps>().count;
        for (int i = 0; i < 4 && world().resource<FixedSteps>().count == before; ++i) app.update();
        ASSERT_EQ(world().resource<FixedSteps>().count, before + 1);
    }

    bool has_state() { return world().has_resource<GlassStatePersistent>(); }
    data::GlassState& state() { return world().resource<GlassStatePersistent>().get_mut(); }
    std::vector<std::string>& popups() { return world().resource<Popups>().texts; }
    std::vector<ClientMessage::Kind>& to_ui() { return world().resource<SentToUi>().kinds; }
    glm::quat rotation(engine::Entity e) { return world().component<engine::Transform>(e).rotation; }
    std::vector<std::string> progress_texts() {
        std::vector<std::string> out;
        for (auto [e, text] :
             engine::Query<engine::Entity, const engine::Text&, engine::With<CalibrationProgress>>(world()))
            out.push_back(text.text);
        return out;
    }
    // The platform's storage folder: below the temporary XDG folders here, the prefix's under Wine.
    fs::path storage() const { return common_qov::path_from_utf8(common_qov::storage_dir()); }

    void connect(const std::string& model = "XREAL Air 2 Pro") {
        send(ar_bridge::GlassConnected{model});
        send(ar_bridge::Calibrated{false});
        pass();
        pass();
        ASSERT_TRUE(has_state());
    }
    std::vector<FusionCommand> commands_received() {
        std::vector<FusionCommand> out;
        while (auto c = worker_commands->try_recv()) out.push_back(*c);
        return out;
    }
    std::size_t printed(const std::string& line) {
        std::size_t n = 0;
        for (const auto& l : lines.lines()) n += l == line ? 1u : 0u;
        return n;
    }
};

std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

data::Quat data_quat(const ar_bridge::Quat& q) {
    return {q.x, q.y, q.z, q.w};
}
ar_bridge::Quat bridge_quat(const data::Quat& q) {
    return {q.x, q.y, q.z, q.w};
}

void expect_same_rotation(const glm::quat& actual, const ar_bridge::Quat& expected) {
    // q and −q are the same rotation.
    const float dot =
        actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f) << "actual (" << actual.x << ", " << actual.y << ", " << actual.z
                                             << ", " << actual.w << ") expected (" << expected.x << ", "
                                             << expected.y << ", " << expected.z << ", " << expected.w << ")";
}

TEST_F(Manager, ConnectionTakesTwoPassesAndDisconnectionRemovesTheState) {
    send(ar_bridge::GlassConnected{"XREAL Air 2 Pro"});
    send(ar_bridge::Calibrated{true});
    pass();
    ASSERT_TRUE(has_state());
    EXPECT_EQ(state().name, "xreal_air_2_pro");
    EXPECT_FALSE(state().is_calibrated) << "the Calibrated of the first pass waits for the state";
    EXPECT_EQ(popups(), std::vector<std::string>{"Glasses connected"});
    EXPECT_EQ(printed("Glasses calibrated: true"), 1u);
    EXPECT_EQ(printed("Failed to update calibration status"), 1u);
    EXPECT_EQ(printed("Glasses local state: " + jsonio::to_text(state())), 1u);
    const fs::path file = storage() / "glasses_state_xreal_air_2_pro.json";
    ASSERT_TRUE(fs::exists(file));
    auto stored = jsonio::from_json<data::GlassState>(read_file(file));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, "xreal_air_2_pro");
    EXPECT_EQ(stored->yaw_sensitivity, 1.0f);

    pass();
    EXPECT_TRUE(state().is_calibrated);
    EXPECT_EQ(printed("Adding pending fusion event to query: Calibrated(true)"), 1u);
    EXPECT_EQ(printed("Failed to update calibration status"), 1u);

    send(ar_bridge::GlassConnected{"XREAL Air 2 Pro"});
    pass();
    EXPECT_EQ(printed("No need to spawn glasses local state"), 1u);
    EXPECT_EQ(popups().size(), 1u);

    send(ar_bridge::Error{"ReadError: PacketTimeout"});
    send(ar_bridge::GlassDisconnected{"XREAL Air 2 Pro"});
    pass();
    EXPECT_FALSE(has_state());
    EXPECT_EQ(popups(), (std::vector<std::string>{"Glasses connected", "ReadError: PacketTimeout",
                                                  "Glasses disconnected"}));
    EXPECT_EQ(printed("Glasses disconnected: \"XREAL Air 2 Pro\""), 1u);
    EXPECT_TRUE(fs::exists(file)) << "the file stays as the menu saved it last";
}

TEST_F(Manager, PendingEventsApplyNewestFirst) {
    send(ar_bridge::Calibrated{false});
    send(ar_bridge::Calibrated{true});
    pass();
    EXPECT_EQ(printed("Failed to update calibration status"), 2u);
    send(ar_bridge::GlassConnected{"Rokid Max"});
    pass();
    EXPECT_FALSE(state().is_calibrated);
    pass();
    // The newest waiting event is applied first, so the oldest one, false, is the last word.
    auto all = lines.lines();
    std::vector<std::string> added;
    for (const auto& l : all)
        if (l.rfind("Adding pending", 0) == 0) added.push_back(l);
    EXPECT_EQ(added, (std::vector<std::string>{"Adding pending fusion event to query: Calibrated(true)",
                                               "Adding pending fusion event to query: Calibrated(false)"}));
    EXPECT_FALSE(state().is_calibrated);
    EXPECT_TRUE(fs::exists(storage() / "glasses_state_rokid_max.json"));
}

TEST_F(Manager, AKnownModelLoadsItsStoredSettings) {
    data::GlassState stored;
    stored.name = "viture_one";
    stored.yaw_sensitivity = 2.0f;
    stored.invert_pitch = true;
    stored.pause_3dof = true;
    fs::create_directories(storage());
    std::ofstream(storage() / "glasses_state_viture_one.json") << jsonio::to_json_pretty(stored);
    connect("Viture One");
    EXPECT_EQ(state().yaw_sensitivity, 2.0f);
    EXPECT_TRUE(state().invert_pitch);
    EXPECT_TRUE(state().pause_3dof);
}

// A head turn since the recentering moves the cameras by the turn scaled and signed per axis,
// about the camera's rotation at the recentering.
TEST_F(Manager, HeadTurnTurnsEveryCameraBySensitivityAndSign) {
    enum Axis { Yaw, Pitch, Roll };
    struct Row {
        Axis axis;
        float sensitivity;
        bool invert;
    };
    const Row rows[] = {{Yaw, 1.0f, false},  {Yaw, 0.5f, false},  {Yaw, 2.0f, true},   {Pitch, 1.0f, false},
                        {Pitch, 1.5f, true}, {Roll, 1.0f, false}, {Roll, 0.25f, true}, {Yaw, 0.0f, false}};
    connect();
    const ar_bridge::Quat reference = (ar_bridge::quat_y(0.4f) * ar_bridge::quat_x(-0.2f)).normalized();
    const ar_bridge::Quat base = ar_bridge::quat_y(-0.7f);
    const float theta = 0.6f;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "axis " << row.axis << " sensitivity " << row.sensitivity
                                        << " invert " << row.invert);
        auto& s = state();
        s.glasses_reference = data_quat(reference);
        s.camera_base_rotation = data_quat(base);
        s.yaw_sensitivity = s.pitch_sensitivity = s.roll_sensitivity = 1.0f;
        s.invert_yaw = s.invert_pitch = s.invert_roll = false;
        ar_bridge::Quat (*axis)(float) = ar_bridge::quat_y;
        if (row.axis == Yaw) s.yaw_sensitivity = row.sensitivity, s.invert_yaw = row.invert;
        if (row.axis == Pitch)
            s.pitch_sensitivity = row.sensitivity, s.invert_pitch = row.invert, axis = ar_bridge::quat_x;
        if (row.axis == Roll)
            s.roll_sensitivity = row.sensitivity, s.invert_roll = row.invert, axis = ar_bridge::quat_z;
        const ar_bridge::Quat head = reference * axis(theta / 2.0f);
        send(ar_bridge::UpdateImu{head});
        pass();
        const float turned = (row.invert ? -theta : theta) * row.sensitivity;
        const ar_bridge::Quat expected = base * axis(turned / 2.0f);
        expect_same_rotation(rotation(camera_a), expected);
        expect_same_rotation(rotation(camera_b), expected);
        EXPECT_EQ(state().quat, data_quat(head));
    }
    EXPECT_EQ(world().component<engine::Transform>(camera_a).translation, glm::vec3(1, 2, 3))
        << "translation stays";
    EXPECT_EQ(rotation(other), glm::quat(1, 0, 0, 0)) << "only cameras turn";
}

TEST_F(Manager, TheNewestOrientationOfAPassWinsAndAllAxesCombine) {
    connect();
    send(ar_bridge::UpdateImu{ar_bridge::quat_y(0.1f)});
    const ar_bridge::Quat last = ar_bridge::quat_y(0.3f) * ar_bridge::quat_x(0.2f) * ar_bridge::quat_z(-0.1f);
    send(ar_bridge::UpdateImu{last});
    pass();
    // With no recentering and unit sensitivities the cameras show the head's orientation.
    expect_same_rotation(rotation(camera_a), last);
    EXPECT_EQ(state().quat, data_quat(last));
}

TEST_F(Manager, PauseKeepsTheCamerasButStillEmptiesTheQueue) {
    connect();
    send(ar_bridge::UpdateImu{ar_bridge::quat_y(0.2f)});
    pass();
    const glm::quat before = rotation(camera_a);
    state().pause_3dof = true;
    for (std::size_t i = 0; i < ar_bridge::kEventCapacity; ++i)
        send(ar_bridge::UpdateImu{ar_bridge::quat_y(1.0f)});
    pass();
    EXPECT_EQ(rotation(camera_a), before);
    EXPECT_EQ(state().quat, data_quat(ar_bridge::quat_y(0.2f)));
    for (std::size_t i = 0; i < ar_bridge::kEventCapacity; ++i)
        send(ar_bridge::UpdateImu{ar_bridge::quat_y(1.0f)});
    pass();
    state().pause_3dof = false;
    const ar_bridge::Quat now = ar_bridge::quat_x(0.3f);
    send(ar_bridge::UpdateImu{now});
    pass();
    expect_same_rotation(rotation(camera_a), now);
}

TEST_F(Manager, OrientationsWithoutGlassStateOrNotFiniteAreDropped) {
    for (std::size_t i = 0; i < ar_bridge::kEventCapacity; ++i)
        send(ar_bridge::UpdateImu{ar_bridge::quat_y(1.0f)});
    pass();
    EXPECT_EQ(rotation(camera_a), glm::quat(1, 0, 0, 0));
    for (std::size_t i = 0; i < ar_bridge::kEventCapacity; ++i)
        ASSERT_TRUE(worker_events->try_send(FusionEvent{ar_bridge::UpdateImu{}})) << "the queue was emptied";
    pass();
    connect();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    send(ar_bridge::UpdateImu{{nan, 0, 0, 1}});
    pass();
    EXPECT_EQ(rotation(camera_a), glm::quat(1, 0, 0, 0));
    EXPECT_EQ(state().quat, data::Quat{});
}

TEST(CalibrationProgressText, TruncatedAndHeld) {
    const std::pair<float, const char*> cases[] = {
        {0.0f, "Calibrating 0%"},
        {0.5f, "Calibrating 50%"},
        {1.0f, "Calibrating 100%"},
        {0.999f, "Calibrating 99%"},
        {2.55f, "Calibrating 255%"},
        {3.0f, "Calibrating 255%"},
        {-0.5f, "Calibrating 0%"},
        {std::numeric_limits<float>::quiet_NaN(), "Calibrating 0%"},
        {std::numeric_limits<float>::infinity(), "Calibrating 255%"}};
    for (const auto& [progress, text] : cases)
        EXPECT_EQ(calibration_progress_text(progress), text) << progress;
}

TEST_F(Manager, CalibrationShowsItsProgressAndTellsTheUi) {
    connect();
    send(ar_bridge::CalibrationStarted{true});
    pass();
    EXPECT_TRUE(state().is_calibrating);
    EXPECT_EQ(progress_texts(), std::vector<std::string>{"Calibrating 0%"});
    EXPECT_EQ(to_ui(), std::vector<ClientMessage::Kind>{ClientMessage::Kind::CalibrationStarted});

    send(ar_bridge::CalibrationStarted{true});  // a second start while the text shows
    send(ar_bridge::CalibrationProgress{0.5f});
    pass();
    EXPECT_EQ(progress_texts(), std::vector<std::string>{"Calibrating 50%"});
    EXPECT_EQ(state().calibration_progress, 0.5f);
    EXPECT_EQ(to_ui().size(), 1u);

    send(ar_bridge::CalibrationProgress{0.999f});
    send(ar_bridge::CalibrationStarted{false});
    send(ar_bridge::Calibrated{true});
    pass();
    EXPECT_TRUE(progress_texts().empty());
    EXPECT_FALSE(state().is_calibrating);
    EXPECT_FALSE(state().calibration_progress);
    EXPECT_TRUE(state().is_calibrated);
    EXPECT_EQ(to_ui(), (std::vector<ClientMessage::Kind>{ClientMessage::Kind::CalibrationStarted,
                                                         ClientMessage::Kind::CalibrationComplete}));

    // Stopped when none runs: nothing to take down, nothing to tell.
    state().is_calibrating = true;
    send(ar_bridge::CalibrationStarted{false});
    pass();
    EXPECT_FALSE(state().is_calibrating);
    EXPECT_EQ(to_ui().size(), 2u);
}

TEST_F(Manager, StartsAndStopsWithinOnePassKeepOneText) {
    connect();
    send(ar_bridge::CalibrationStarted{true});
    send(ar_bridge::CalibrationStarted{true});
    send(ar_bridge::CalibrationProgress{0.25f});
    pass();
    EXPECT_EQ(progress_texts(), std::vector<std::string>{"Calibrating 25%"});
    EXPECT_EQ(to_ui(), std::vector<ClientMessage::Kind>{ClientMessage::Kind::CalibrationStarted});

    send(ar_bridge::CalibrationStarted{false});
    send(ar_bridge::CalibrationStarted{false});
    send(ar_bridge::CalibrationStarted{true});
    send(ar_bridge::CalibrationStarted{false});
    pass();
    EXPECT_TRUE(progress_texts().empty());
    EXPECT_EQ(to_ui(),
              (std::vector<ClientMessage::Kind>{
                  ClientMessage::Kind::CalibrationStarted, ClientMessage::Kind::CalibrationComplete,
                  ClientMessage::Kind::CalibrationStarted, ClientMessage::Kind::CalibrationComplete}));
}

TEST_F(Manager, CommandsGoInOrderAndAFullQueueKeepsThemForTheNextStep) {
    const FusionCommand written[] = {FusionCommand::StartCalibration, FusionCommand::StopCalibration,
                                     FusionCommand::ResetCalibration, FusionCommand::StartCalibration,
                                     FusionCommand::StopCalibration,  FusionCommand::ResetCalibration,
                                     FusionCommand::Shutdown};
    for (FusionCommand c : written) world().write_message(c);
    pass();
    std::vector<FusionCommand> received = commands_received();
    EXPECT_EQ(received, std::vector<FusionCommand>(written, written + ar_bridge::kCommandCapacity));
    pass();
    for (FusionCommand c : commands_received()) received.push_back(c);
    EXPECT_EQ(received, std::vector<FusionCommand>(std::begin(written), std::end(written)));
    EXPECT_EQ(printed("Sending fusion command: StartCalibration"), 2u);
    EXPECT_EQ(printed("Sending fusion command: ResetCalibration"), 2u);
    EXPECT_EQ(printed("Sending fusion command: Shutdown"), 1u);
}

TEST_F(Manager, AnEndedWorkerRefusesCommandsAndLeavesNothingToTake) {
    connect();
    worker_commands.reset();
    worker_events.reset();
    world().write_message(FusionCommand::StartCalibration);
    pass();
    pass();
    EXPECT_EQ(printed("Sending fusion command: StartCalibration"), 1u);
    std::size_t refused = 0;
    for (const auto& r : logs.records())
        refused +=
            r.target == "ar_bridge" && r.message == "Error sending command: \"SendError(..)\"" ? 1u : 0u;
    EXPECT_EQ(refused, 1u) << "a refused command is dropped, not kept";
    EXPECT_TRUE(has_state());
}

TEST(CameraRotation, RecenteredHeadLooksAlongTheBaseRotation) {
    data::GlassState s;
    const ar_bridge::Quat head =
        (ar_bridge::quat_y(1.1f) * ar_bridge::quat_x(0.3f) * ar_bridge::quat_z(0.2f)).normalized();
    s.glasses_reference = data_quat(head);
    s.camera_base_rotation = data_quat(ar_bridge::quat_y(-0.4f));
    s.yaw_sensitivity = 3.0f;
    s.invert_roll = true;
    auto r = camera_rotation(s, data_quat(head));
    ASSERT_TRUE(r);
    const ar_bridge::Quat got = bridge_quat(*r);
    expect_same_rotation(glm::quat(got.w, got.x, got.y, got.z), ar_bridge::quat_y(-0.4f));
}

}  // namespace
