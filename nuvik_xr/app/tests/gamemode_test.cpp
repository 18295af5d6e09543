// The game mode screen's state on the scriptable library: the driver's start and stop, the
// calibration card as the fusion events move it, and the outputs fed, started, restarted and
// stopped as the cards say, with recording outputs in place of the handlers.
#include <cmath>
#include <cstring>
#include <limits>

#include <QUdpSocket>

#include "device_fixture.hpp"
#include "gamemode/handler_preferences.hpp"
#include "gamemode/vrto3d_json_manager.hpp"
#include "models/gaming_mode_model.hpp"

namespace device_tests {
namespace {

enum GameFn : int {
    kResetCalibration = 3,
    kStartArDriver = 4,
    kStartCalibration = 5,
    kStopArDriver = 6,
    kStopCalibration = 7,
};

using Journal = std::vector<std::string>;

// Counts one signal's emissions while it lives.
struct Spy {
    template <class Signal>
    Spy(nvx::GamingModeModel* state, Signal signal) {
        QObject::connect(state, signal, &context, [this] { ++n; });
    }
    int count() const { return n; }
    void clear() { n = 0; }
    QObject context;
    int n = 0;
};

struct RecordingMouse : nvx::gamemode::MouseOutput {
    RecordingMouse(Journal& j) : journal(&j) {}
    void handleEvent(const nvx::ImuQuat& sample) override {
        journal->push_back("mouse");
        samples.push_back(sample);
        if (failing) throw std::runtime_error("cursor move failed");
    }
    void setConfig(const nvx::MouseEventHandlerConfig& c) override { configs.push_back(c); }
    Journal* journal;
    std::vector<nvx::ImuQuat> samples;
    std::vector<nvx::MouseEventHandlerConfig> configs;
    bool failing = false;
};

// A start or restart answers when the test opens its gate (at once while `held` is false).
struct RecordingStream : nvx::gamemode::StreamOutput {
    RecordingStream(Journal& j, std::string n) : journal(&j), name(std::move(n)) {}
    void handleEvent(const nvx::ImuQuat&) override { journal->push_back(name); }
    QCoro::Task<bool> start(nvx::NetworkProtocolConfig config) override {
        journal->push_back(name + " start " + config.host + ":" + std::to_string(config.port));
        const bool bound = co_await answer();
        socket = bound;
        co_return bound;
    }
    void stop() override {
        journal->push_back(name + " stop");
        socket = false;
    }
    QCoro::Task<bool> updateConfig(nvx::NetworkProtocolConfig config) override {
        journal->push_back(name + " update " + config.host + ":" + std::to_string(config.port));
        socket = false;
        const bool bound = co_await answer();
        socket = bound;
        co_return bound;
    }
    bool hasSocket() const override { return socket; }

    nn::Async<bool> answer() {
        nn::Async<bool> gate;
        if (held)
            gates.push_back(gate);
        else
            gate.set_value(binds);
        return gate;
    }

    Journal* journal;
    std::string name;
    bool socket = false;
    bool binds = true;
    bool held = false;
    std::vector<nn::Async<bool>> gates;
};

struct RecordingClients : nvx::gamemode::ClientsOutput {
    RecordingClients(Journal& j) : journal(&j) {}
    QCoro::Task<> stop() override {
        journal->push_back("clients stop");
        co_return;
    }
    Journal* journal;
};

nn::FusionEvent imu(float x, float y, float z, float w) {
    return {nn::fusion::UpdateImu{{{x, y, z, w}}}};
}

class GameMode : public DeviceServices {
  public:
    void SetUp() override {
        DeviceServices::SetUp();
        start();
        native->selectedDevice.set(device);
    }
    void TearDown() override {
        state.reset();
        DeviceServices::TearDown();
    }

    // A state whose outputs record into `journal`; the streams are made in the order the
    // screen asks for them: OpenTrack's first, then SteamVR's.
    nvx::GamingModeModel& make() {
        nvx::gamemode::OutputFactory factory{
            [this] { return mouse = std::make_shared<RecordingMouse>(journal); },
            [this] {
                auto stream =
                    std::make_shared<RecordingStream>(journal, streams.empty() ? "openTrack" : "steamVR");
                streams.push_back(stream);
                return stream;
            },
            [this](const std::function<void(int)>&) {
                return clients = std::make_shared<RecordingClients>(journal);
            },
            [this](std::int64_t port) -> QCoro::Task<> {
                journal.push_back("prepare vrto3d " + std::to_string(port));
                co_return;
            },
        };
        state = std::make_unique<nvx::GamingModeModel>(std::move(factory));
        return *state;
    }
    nvx::GamingModeModel& opened() {
        auto& s = make();
        s.open();
        settle();
        return s;
    }
    void publish(const nn::FusionEvent& event) { native->fusionEventStream.publish(event); }
    RecordingStream& openTrack() { return *streams.at(0); }
    RecordingStream& steamVR() { return *streams.at(1); }
    bool inLog(const std::string& text) const { return log().find(text) != std::string::npos; }
    QString stored(const char* key) {
        return nvx::service<nvx::StorageService>().store().value(key).toString();
    }

    nn::ArDevice device = glasses("usb:1", 0x0424);
    Journal journal;
    std::shared_ptr<RecordingMouse> mouse;
    std::vector<std::shared_ptr<RecordingStream>> streams;
    std::shared_ptr<RecordingClients> clients;
    std::unique_ptr<nvx::GamingModeModel> state;
};

std::vector<std::uint8_t> encoded(const nn::ArDeviceType& type) {
    auto bytes = nuvikcore::success_reply([&](records::wire::Writer& w) { nn::codec::write(w, type); });
    bytes.erase(bytes.begin());  // the reply's action byte
    return bytes;
}

TEST_F(GameMode, OpeningStartsTheDriverForTheDevicesKindAndLeavingStopsIt) {
    for (const auto& kind :
         {nn::ArDeviceType{nn::ArDeviceType::Kind::Xreal, {}}, nn::ArDeviceType::remote("10.0.0.2:4242")}) {
        device.deviceType = kind;
        native->selectedDevice.set(device);
        const int before = fake().calls();
        auto& s = opened();
        EXPECT_EQ(s.title(), "XREAL Air");
        EXPECT_EQ(callsSince(before), std::vector<int>{kStartArDriver});
        const auto args = fake().call_args(lastCallOf(kStartArDriver));
        const auto type = encoded(kind);
        ASSERT_GT(args.size(), type.size());
        EXPECT_TRUE(std::equal(type.rbegin(), type.rend(), args.rbegin()))
            << "the kind is the call's last argument";
        EXPECT_EQ(args[args.size() - type.size() - 1], 1) << "the kind is always sent as present";
        EXPECT_TRUE(inLog("Connecting to Ar Bridge: " + nn::bridge_text(kind))) << log();

        const int opened = fake().calls();
        state.reset();
        settle();
        EXPECT_EQ(callsSince(opened), std::vector<int>{kStopArDriver});
        streams.clear();
    }
}

TEST_F(GameMode, DriverFailuresAreLoggedAndTheCardKeepsConnecting) {
    fake().script("reply 4 " + errorPayload("no glasses") + "\nreply 6 " + errorPayload("already gone"));
    auto& s = opened();
    EXPECT_TRUE(inLog("Error connecting to Ar Bridge: Unexpected error reply")) << log();
    EXPECT_EQ(s.calibrationCard(), "connecting");
    EXPECT_TRUE(notices.empty());
    state.reset();
    settle();
    EXPECT_TRUE(inLog("Error shutting down Ar Bridge: NativeError(already gone)")) << log();
}

TEST_F(GameMode, TheCalibrationCardFollowsTheFusionEvents) {
    auto& s = opened();
    Spy refreshes(&s, &nvx::GamingModeModel::changed);
    struct Step {
        nn::FusionEvent event;
        const char* card;
        bool calibrated;
        const char* progress;
    };
    const std::vector<Step> steps{
        {{nn::fusion::GlassConnected{"XREAL Air 2"}}, "idle", false, "0%"},
        // Started, but no progress above 0 yet: the idle buttons stay.
        {{nn::fusion::CalibrationStarted{true}}, "idle", false, "0%"},
        {{nn::fusion::CalibrationProgress{0.0}}, "idle", false, "0%"},
        {{nn::fusion::CalibrationProgress{0.999}}, "calibrating", false, "99%"},
        {{nn::fusion::CalibrationProgress{0.5}}, "calibrating", false, "50%"},
        {{nn::fusion::CalibrationStarted{false}}, "idle", false, "50%"},
        {{nn::fusion::Calibrated{true}}, "idle", true, "50%"},
        {{nn::fusion::Calibrated{false}}, "idle", false, "50%"},
        // A progress the library should never send still reads as a percentage.
        {{nn::fusion::CalibrationProgress{std::numeric_limits<double>::quiet_NaN()}}, "idle", false, "0%"},
        {{nn::fusion::CalibrationProgress{7.5}}, "idle", false, "100%"},
        {{nn::fusion::GlassDisconnected{"XREAL Air 2"}}, "connecting", false, "100%"},
    };
    EXPECT_EQ(s.calibrationCard(), "connecting");
    EXPECT_FALSE(s.connected());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        publish(steps[i].event);
        EXPECT_EQ(s.calibrationCard(), steps[i].card) << i;
        EXPECT_EQ(s.calibrated(), steps[i].calibrated) << i;
        EXPECT_EQ(s.progressText(), steps[i].progress) << i;
        EXPECT_EQ(refreshes.count(), static_cast<int>(i) + 1) << "every event refreshes the screen";
    }
    publish({nn::fusion::GlassConnected{"XREAL Air 2"}});
    EXPECT_EQ(s.glassesName(), "XREAL Air 2");
    publish({nn::fusion::CalibrationStarted{true}});
    publish({nn::fusion::CalibrationProgress{0.25}});
    EXPECT_TRUE(s.calibrationRunning());
    EXPECT_DOUBLE_EQ(s.calibrationProgress(), 0.25);
}

TEST_F(GameMode, TheCalibrationButtonsCallTheBridgeAndTheErrorEventShowsTheNotice) {
    auto& s = opened();
    const int before = fake().calls();
    s.startCalibration();
    s.stopCalibration();
    s.resetCalibration();
    settle();
    EXPECT_EQ(callsSince(before), (std::vector<int>{kStartCalibration, kStopCalibration, kResetCalibration}));
    EXPECT_EQ(s.calibrationCard(), "connecting") << "the buttons change nothing themselves";

    publish({nn::fusion::Error{"imu gone"}});
    settle();
    EXPECT_EQ(notices, std::vector<std::string>{"error: Error: imu gone \nTry restarting the app"});
}

TEST_F(GameMode, SamplesReachTheRunningOutputsInTheOrderTheyWereStarted) {
    auto& s = opened();
    publish(imu(0, 0, 0, 1));
    EXPECT_TRUE(journal.empty()) << "nothing runs yet";

    s.toggleMouseHandler();
    s.toggleOpenTrack();
    settle();
    ASSERT_TRUE(s.mouseHandlerActive());
    ASSERT_TRUE(s.openTrackActive());
    journal.clear();
    publish(imu(0.25f, -0.5f, 0.125f, 0.75f));
    EXPECT_EQ(journal, (Journal{"mouse", "openTrack"}));
    ASSERT_EQ(mouse->samples.size(), 1u);
    EXPECT_EQ(mouse->samples[0], (nvx::ImuQuat{0.25, -0.5, 0.125, 0.75}));

    // Stopped and started again: the mouse now comes after the stream.
    s.toggleMouseHandler();
    EXPECT_FALSE(s.mouseHandlerActive());
    s.toggleMouseHandler();
    journal.clear();
    publish(imu(0, 0, 0, 1));
    EXPECT_EQ(journal, (Journal{"openTrack", "mouse"}));

    // An output that fails ends that sample's delivery and its refresh, not the next one.
    Spy refreshes(&s, &nvx::GamingModeModel::changed);
    s.toggleMouseHandler();
    s.toggleMouseHandler();
    s.toggleOpenTrack();
    settle();
    s.toggleOpenTrack();
    settle();
    refreshes.clear();
    mouse->failing = true;
    journal.clear();
    publish(imu(0, 0, 0, 1));
    EXPECT_EQ(journal, Journal{"mouse"});
    EXPECT_EQ(refreshes.count(), 0);
    EXPECT_TRUE(inLog("Unhandled error: cursor move failed")) << log();
    mouse->failing = false;
    journal.clear();
    publish(imu(0, 0, 0, 1));
    EXPECT_EQ(journal, (Journal{"mouse", "openTrack"}));
    EXPECT_EQ(refreshes.count(), 1);
}

TEST_F(GameMode, TheMouseTakesItsSettingsWhenStartedAndNewOnesWhileItRuns) {
    auto& s = opened();
    EXPECT_EQ(s.mouseSubtitle(), "Sensitivity: 2000.0");
    s.toggleMouseHandler();
    ASSERT_EQ(mouse->configs.size(), 1u);
    EXPECT_EQ(mouse->configs[0], nvx::MouseEventHandlerConfig{});
    EXPECT_TRUE(s.saveMouseConfig({{"sensitivity", 1500.5}, {"invert", true}}));
    ASSERT_EQ(mouse->configs.size(), 2u);
    EXPECT_EQ(mouse->configs[1], (nvx::MouseEventHandlerConfig{1500.5, true}));
    EXPECT_EQ(s.mouseSubtitle(), "Sensitivity: 1500.5");
    EXPECT_EQ(stored(nvx::kMouseEventHandlerConfigKey), R"({"sensitivity":1500.5,"invert":true})");

    // Stopped: settings are only stored, and given at the next start.
    s.toggleMouseHandler();
    EXPECT_TRUE(s.saveMouseConfig({{"sensitivity", 3000.0}, {"invert", false}}));
    EXPECT_EQ(mouse->configs.size(), 2u);
    s.toggleMouseHandler();
    EXPECT_EQ(mouse->configs.back(), (nvx::MouseEventHandlerConfig{3000.0, false}));
}

TEST_F(GameMode, TheStreamsStartStopAndRestartAsTheirCardsSay) {
    auto& s = opened();
    EXPECT_EQ(s.openTrackSubtitle(), "127.0.0.1:4242");
    s.toggleOpenTrack();
    settle();
    EXPECT_TRUE(s.openTrackActive());
    EXPECT_EQ(journal, Journal{"openTrack start 127.0.0.1:4242"});

    // New settings while it runs: stored and the stream restarted with them.
    auto settings = s.openTrackConfig();
    settings["host"] = "192.168.1.20";
    settings["port"] = 5555;
    EXPECT_TRUE(s.saveOpenTrackConfig(settings));
    settle();
    EXPECT_EQ(journal.back(), "openTrack update 192.168.1.20:5555");
    EXPECT_EQ(s.openTrackSubtitle(), "192.168.1.20:5555");
    EXPECT_EQ(stored(nvx::kOpenTrackConfigKey),
              R"({"host":"192.168.1.20","port":5555,"enableYaw":true,"enablePitch":true,"enableRoll":true,)"
              R"("invertYaw":false,"invertPitch":false,"invertRoll":false,"sensitivity":2.0})");
    EXPECT_TRUE(s.openTrackActive());

    s.toggleOpenTrack();
    settle();
    EXPECT_FALSE(s.openTrackActive());
    EXPECT_EQ(journal.back(), "openTrack stop");
    // Stopped: only stored.
    settings["port"] = 6000;
    journal.clear();
    EXPECT_TRUE(s.saveOpenTrackConfig(settings));
    settle();
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(s.openTrackSubtitle(), "192.168.1.20:6000");

    // A start that cannot bind changes nothing.
    openTrack().binds = false;
    s.toggleOpenTrack();
    settle();
    EXPECT_FALSE(s.openTrackActive());
    journal.clear();
    publish(imu(0, 0, 0, 1));
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(s.activeHandlerCount(), 0u);
}

TEST_F(GameMode, AStreamIsStartedOnceHoweverOftenItsButtonIsPressedMeanwhile) {
    auto& s = opened();
    s.toggleOpenTrack();
    settle();
    openTrack().held = true;
    s.toggleOpenTrack();  // stop
    s.toggleOpenTrack();  // start, held
    s.toggleOpenTrack();
    s.toggleOpenTrack();
    settle();
    ASSERT_EQ(openTrack().gates.size(), 1u);
    openTrack().gates[0].set_value(true);
    settle();
    EXPECT_TRUE(s.openTrackActive());
    journal.clear();
    publish(imu(0, 0, 0, 1));
    EXPECT_EQ(journal, Journal{"openTrack"}) << "fed once per sample";
}

TEST_F(GameMode, ARestartThatCannotBindStopsTheCard) {
    auto& s = opened();
    s.toggleOpenTrack();
    settle();
    openTrack().binds = false;
    auto settings = s.openTrackConfig();
    settings["port"] = 7000;
    EXPECT_TRUE(s.saveOpenTrackConfig(settings));
    settle();
    EXPECT_FALSE(s.openTrackActive());
    EXPECT_EQ(s.activeHandlerCount(), 0u);
}

TEST_F(GameMode, TheFirstSteamVRPressOpensTheDriversConfigurationTheNextStartsTheStream) {
    auto& s = opened();
    Spy requests(&s, &nvx::GamingModeModel::steamVRConfigRequested);
    s.toggleSteamVR();
    settle();
    EXPECT_EQ(requests.count(), 1);
    EXPECT_FALSE(s.steamVRActive());
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(nvx::service<nvx::StorageService>().isSteamVRConfigChecked());

    // The settings the configuration screen saves.
    auto settings = s.steamVRConfig();
    settings["port"] = 4343;
    EXPECT_TRUE(s.saveSteamVRConfig(settings));
    EXPECT_EQ(s.steamVRSubtitle(), "127.0.0.1:4343");
    s.toggleSteamVR();
    settle();
    EXPECT_TRUE(s.steamVRActive());
    s.toggleSteamVR();
    settle();
    EXPECT_FALSE(s.steamVRActive());
    EXPECT_EQ(journal, (Journal{"prepare vrto3d 4343", "steamVR start 127.0.0.1:4343", "prepare vrto3d 4343",
                                "steamVR stop"}));
    EXPECT_EQ(requests.count(), 1);
    s.editSteamVR();
    EXPECT_EQ(requests.count(), 2);
    EXPECT_TRUE(s.supportsSteamVR());
    EXPECT_TRUE(s.steamVRDocsUrl().endsWith("/docs/features/steamvr")) << s.steamVRDocsUrl().toStdString();
}

TEST_F(GameMode, StoredSettingsAreReadOnceAndBadOnesGiveWayToTheDefaults) {
    auto& store = nvx::service<nvx::StorageService>().store();
    store.setValue(nvx::kMouseEventHandlerConfigKey, R"({"sensitivity":2500,"invert":false})");  // not a real
    store.setValue(nvx::kOpenTrackConfigKey,
                   R"({"host":"10.1.1.1","port":4000,"enableYaw":true,"enablePitch":false,"enableRoll":true,)"
                   R"("invertYaw":true,"invertPitch":false,"invertRoll":false,"sensitivity":1.5})");
    store.setValue(nvx::kSteamVRConfigKey, "{broken");
    auto& s = opened();
    EXPECT_EQ(s.mouseSubtitle(), "Sensitivity: 2000.0");
    EXPECT_FALSE(store.contains(nvx::kMouseEventHandlerConfigKey));
    EXPECT_EQ(s.openTrackSubtitle(), "10.1.1.1:4000");
    EXPECT_EQ(s.openTrackConfig()["invertYaw"].toBool(), true);
    EXPECT_EQ(s.steamVRSubtitle(), "127.0.0.1:4242");
    EXPECT_FALSE(store.contains(nvx::kSteamVRConfigKey));

    // What is not a record, or not finite, is refused and nothing is stored.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(s.saveMouseConfig({{"sensitivity", inf}, {"invert", false}}));
    EXPECT_FALSE(s.saveMouseConfig({{"invert", false}}));
    auto settings = s.openTrackConfig();
    settings["sensitivity"] = std::nan("");
    EXPECT_FALSE(s.saveOpenTrackConfig(settings));
    settings.remove("sensitivity");
    EXPECT_FALSE(s.saveSteamVRConfig(settings));
    s.setSteamVRConfig(
        nvx::NetworkProtocolConfig{"127.0.0.1", 4242, true, true, true, false, false, false, inf});
    EXPECT_FALSE(store.contains(nvx::kMouseEventHandlerConfigKey));
    EXPECT_FALSE(store.contains(nvx::kSteamVRConfigKey));
    EXPECT_EQ(s.openTrackSubtitle(), "10.1.1.1:4000");
    EXPECT_EQ(s.mouseSubtitle(), "Sensitivity: 2000.0");
}

TEST_F(GameMode, LeavingClosesBothStreamsStopsTheMouseAndTheDriver) {
    auto& s = opened();
    s.toggleMouseHandler();
    s.toggleOpenTrack();
    settle();
    nvx::service<nvx::StorageService>().setIsSteamVRConfigChecked();
    s.toggleSteamVR();
    settle();
    ASSERT_TRUE(s.steamVRActive() && s.openTrackActive() && s.mouseHandlerActive());
    journal.clear();
    const int before = fake().calls();
    s.close();
    settle();
    EXPECT_EQ(journal, (Journal{"openTrack stop", "steamVR stop", "clients stop"}));
    EXPECT_EQ(callsSince(before), std::vector<int>{kStopArDriver});
    journal.clear();
    publish(imu(0, 0, 0, 1));
    EXPECT_TRUE(journal.empty()) << "no output hears samples after leaving";
}

TEST_F(GameMode, AStreamThatBindsAfterTheScreenWentIsClosedAgain) {
    auto& s = opened();
    s.toggleOpenTrack();  // makes the outputs
    settle();
    s.toggleOpenTrack();
    settle();
    openTrack().held = true;
    s.toggleOpenTrack();
    settle();
    auto stream = streams[0];
    state.reset();
    settle();
    journal.clear();
    stream->gates.at(0).set_value(true);
    settle();
    EXPECT_EQ(journal, Journal{"openTrack stop"});
    EXPECT_FALSE(stream->socket);
}

// The app's SteamVR preparation writes the driver's default file with the stream's port once,
// and leaves a file that is there alone.
TEST_F(GameMode, TheAppsSteamVRPreparationWritesTheDriversFileOnlyWhenItIsMissing) {
    const auto folder = logs / "vrto3d";
    auto& manager = nvx::ServiceRegistry::instance().put(
        std::make_unique<nvx::Vrto3dJsonManager>(QString::fromStdString(folder.string())));
    run(manager.init());  // as at start: the folder is made
    const auto prepare = nvx::gamemode::appOutputs().prepareSteamVRConfig;
    run(prepare(4343));
    const auto file = folder / nvx::Vrto3dJsonManager::kFileName;
    ASSERT_TRUE(fs::exists(file)) << manager.filePath().toStdString();
    auto read = [&] {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const auto written = read();
    EXPECT_NE(written.find("\"open_track_port\": 4343"), std::string::npos) << written;
    std::ofstream(file) << "{\"open_track_port\": 9}";
    run(prepare(4444));
    EXPECT_EQ(read(), "{\"open_track_port\": 9}");
}

// The app's own OpenTrack stream: a started card sends one datagram per sample to the receiver
// its settings name, and sends nothing once the screen is left.
TEST_F(GameMode, TheAppsOpenTrackStreamSendsEachSampleToItsReceiver) {
    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
    state = std::make_unique<nvx::GamingModeModel>(nvx::gamemode::appOutputs());
    auto& s = *state;
    s.open();
    settle();
    auto settings = s.openTrackConfig();
    settings["port"] = static_cast<int>(receiver.localPort());
    ASSERT_TRUE(s.saveOpenTrackConfig(settings));
    s.toggleOpenTrack();
    ASSERT_TRUE(spin([&] { return s.openTrackActive(); }));

    // A quarter turn about y: the stream's yaw is 90 degrees, times the sensitivity 2.0.
    publish(imu(0.f, 0.70710677f, 0.f, 0.70710677f));
    ASSERT_TRUE(spin([&] { return receiver.hasPendingDatagrams(); }));
    QByteArray datagram(static_cast<int>(receiver.pendingDatagramSize()), 0);
    receiver.readDatagram(datagram.data(), datagram.size());
    ASSERT_EQ(datagram.size(), 48);
    double values[6];
    std::memcpy(values, datagram.constData(), sizeof values);
    EXPECT_EQ(values[0], 0.0);
    EXPECT_EQ(values[1], 0.0);
    EXPECT_EQ(values[2], 0.0);
    EXPECT_NEAR(values[3], 180.0, 1e-3);

    s.close();
    publish(imu(0.f, 0.70710677f, 0.f, 0.70710677f));
    settle();
    EXPECT_FALSE(receiver.hasPendingDatagrams());
}

}  // namespace
}  // namespace device_tests
