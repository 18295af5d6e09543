#include "ar_bridge/bridge.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>

#include "base/log.hpp"
#include "base/out.hpp"
#include "fusion_test_support.hpp"
#include "optra/hid.hpp"
#include "optra/sim_hid.hpp"
#include "tcp_server.hpp"

using namespace ar_bridge;
using namespace std::chrono_literals;
using fusion_test::texts;
using records::ArDeviceType;
using Kind = records::ArDeviceType::Kind;
namespace fs = std::filesystem;

namespace {

// A Rokid combined report (id 0x11): timestamp in ns, accelerometer, gyroscope, magnetometer,
// no keys, no proximity change.
optra::sim::Bytes rokid_report(std::uint64_t timestamp_ns, float gyro_x) {
    optra::sim::Bytes b(64, 0);
    b[0] = 0x11;
    for (std::size_t i = 0; i < 8; ++i)
        b[1 + i] = static_cast<std::uint8_t>((timestamp_ns >> (8 * i)) & 0xFF);
    const float values[9] = {0, 9.8F, 0, gyro_x, 0, 0, 1, 2, 3};
    for (std::size_t i = 0; i < 9; ++i) std::memcpy(&b[9 + 4 * i], &values[i], 4);  // little-endian host
    return b;
}

struct Worker : ::testing::Test {
    testsupport::TempEnv env;
    fs::path folder = env.root() / "storage";
    std::shared_ptr<optra::sim::SimHidBackend> backend = std::make_shared<optra::sim::SimHidBackend>();
    std::unique_ptr<optra::HidContext> context;
    fusion_test::ManualClock clock;

    std::shared_ptr<optra::sim::SimDevice> add_rokid() {
        return backend->add_device(optra::sim::device_info("rokid", 0x04D2, 0x162F, 2, "Rokid Max"));
    }
    optra::HidContext& hid() {
        if (!context) context = optra::HidContext::create(backend);
        return *context;
    }
    WorkerSeams seams() { return {&hid(), clock.clock()}; }

    // Runs the worker on this thread with commands queued before it starts; the queue is large
    // enough that it never waits. Returns every event it sent.
    std::vector<std::string> run(const std::optional<ArDeviceType>& kind,
                                 const std::vector<FusionCommand>& queued = {}) {
        auto [event_tx, event_rx] = base::bounded<FusionEvent>(1000);
        auto [command_tx, command_rx] = base::bounded<FusionCommand>(100);
        for (auto c : queued) EXPECT_TRUE(command_tx.send(c));
        run_fusion_worker(kind, std::move(event_tx), std::move(command_rx), folder, seams());
        EXPECT_TRUE(command_tx.is_disconnected());
        auto events = fusion_test::drain(event_rx);
        EXPECT_TRUE(event_rx.is_disconnected());
        return texts(events);
    }
};

const ArDeviceType kRokid{Kind::Rokid, {}};
const std::string kReadError = "Error(\"ReadError: HidError(HidApiError { message: \\\"device gone\\\" })\")";

}  // namespace

TEST_F(Worker, OpensReportsThenEndsOnAReadError) {
    base::out::CaptureLines out;
    auto device = add_rokid();
    device->push_report(rokid_report(1'000'000, 0.0F));
    device->push_timeout();
    device->push_report(rokid_report(2'000'000, 2.0F));
    device->push_read_error("device gone");
    device->push_report(rokid_report(3'000'000, 2.0F));  // never read
    auto events = run(kRokid);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0], "GlassConnected(\"Rokid Max\")");
    EXPECT_EQ(events[1], "Calibrated(false)");
    EXPECT_EQ(events[2].rfind("UpdateImu([", 0), 0u);
    EXPECT_EQ(events[3], kReadError);
    EXPECT_EQ(events[4], "GlassDisconnected(\"Rokid Max\")");
    EXPECT_EQ(out.lines(), std::vector<std::string>{"Starting ar_bridge"});
    EXPECT_FALSE(device->is_open());
    EXPECT_EQ(device->pending_reads(), 1u);
    EXPECT_TRUE(fs::exists(folder / "calibration_data_rokid_max.json"));
}

TEST_F(Worker, QueuedCommandsAreHandledInOrderBeforeTheNextRead) {
    // A read during a calibration would send CalibrationProgress between the two.
    const struct {
        std::vector<FusionCommand> commands;
        std::vector<std::string> expected_after_start;
    } cases[] = {
        {{FusionCommand::StartCalibration, FusionCommand::StopCalibration},
         {"CalibrationStarted(true)", "CalibrationStarted(false)"}},
        {{FusionCommand::StopCalibration, FusionCommand::StartCalibration},
         {"CalibrationStarted(false)", "CalibrationStarted(true)", "CalibrationProgress(0.0)"}},
    };
    for (const auto& c : cases) {
        backend = std::make_shared<optra::sim::SimHidBackend>();
        context.reset();
        auto device = add_rokid();
        device->push_report(rokid_report(1'000'000, 0.0F));
        device->push_read_error("device gone");
        auto events = run(kRokid, c.commands);
        std::vector<std::string> expected = {"GlassConnected(\"Rokid Max\")", "Calibrated(false)"};
        expected.insert(expected.end(), c.expected_after_start.begin(), c.expected_after_start.end());
        expected.push_back(kReadError);
        expected.push_back("GlassDisconnected(\"Rokid Max\")");
        EXPECT_EQ(events, expected);
    }
}

TEST_F(Worker, ShutdownGivesExactlyOneDisconnectAndReadsNothing) {
    auto device = add_rokid();
    device->push_report(rokid_report(1'000'000, 0.0F));
    auto events = run(kRokid, {FusionCommand::Shutdown, FusionCommand::StartCalibration});
    EXPECT_EQ(events, (std::vector<std::string>{"GlassConnected(\"Rokid Max\")", "Calibrated(false)",
                                                "GlassDisconnected(\"Rokid Max\")"}));
    EXPECT_TRUE(device->read_timeouts().empty());
    EXPECT_FALSE(device->is_open());
}

TEST_F(Worker, StoredCalibrationIsReportedAfterOpening) {
    fs::create_directories(folder);
    std::ofstream(folder / "calibration_data_rokid_max.json") << R"([[0.1,0,0],[0,0,0],[0,0,0],[0,0,0,1]])";
    add_rokid();
    auto events = run(kRokid, {FusionCommand::Shutdown});
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1], "Calibrated(true)");
}

TEST_F(Worker, NoGlassesGiveOneErrorWhateverTheKind) {
    for (const std::optional<ArDeviceType>& kind :
         {std::optional<ArDeviceType>(), std::optional(ArDeviceType{Kind::Virtual, {}}),
          std::optional(kRokid)}) {
        EXPECT_EQ(run(kind), std::vector<std::string>{"Error(\"GlassesError: Glasses not found\")"});
    }
}

TEST_F(Worker, AbsentKindFallsBackToAnyGlasses) {
    add_rokid();
    auto events = run(ArDeviceType{Kind::Viture, {}}, {FusionCommand::Shutdown});
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0], "GlassConnected(\"Rokid Max\")");
}

TEST_F(Worker, CalibrationFileThatCannotBeSetUpEndsTheWorkerOnly) {
    base::log::Capture log;
    std::ofstream(env.root() / "not-a-folder") << "x";
    folder = env.root() / "not-a-folder";
    auto device = add_rokid();
    EXPECT_TRUE(run(kRokid).empty());
    EXPECT_FALSE(device->is_open());
    bool logged = false;
    for (const auto& r : log.records())
        logged |= r.level == base::log::Level::Error && r.target == "ar_bridge" &&
                  r.message.rfind("failed to initialize persistent data: ", 0) == 0;
    EXPECT_TRUE(logged);
}

TEST_F(Worker, GoneSceneSideNeverStopsTheWorker) {
    base::log::Capture log;
    auto device = add_rokid();
    for (std::uint64_t i = 1; i <= 100; ++i) device->push_report(rokid_report(i * 1'000'000, 1.0F));
    device->push_read_error("device gone");
    auto [event_tx, event_rx] = base::bounded<FusionEvent>(kEventCapacity);
    auto [command_tx, command_rx] = base::bounded<FusionCommand>(kCommandCapacity);
    event_rx.close();
    // More updates than the queue holds: they are dropped, never waited on.
    run_fusion_worker(kRokid, std::move(event_tx), std::move(command_rx), folder, seams());
    EXPECT_TRUE(log.contains(base::log::Level::Error, "ar_bridge",
                             "Error sending GlassConnected event: \"SendError(..)\""));
    EXPECT_TRUE(log.contains(base::log::Level::Error, "ar_bridge",
                             "Error sending Calibrated event: \"SendError(..)\""));
    EXPECT_EQ(device->pending_reads(), 0u);
}

TEST_F(Worker, RemoteGlassesOnLoopbackTurnTheHeadUntilTheSenderStops) {
    base::out::CaptureLines out;
    ScriptedTcpServer server("127.0.0.1", 0);
    ASSERT_TRUE(server.ok());
    // One record x, y, z, w = 0, 0.6, 0, 0.8 split across two writes, then the sender stops.
    std::vector<std::uint8_t> record(16, 0);
    const float q[4] = {0.0F, 0.6F, 0.0F, 0.8F};
    std::memcpy(record.data(), q, 16);
    server.serve({{{record.begin(), record.begin() + 7}}, {{record.begin() + 7, record.end()}}});
    auto events = run(ArDeviceType{Kind::Remote, "127.0.0.1:" + std::to_string(server.port())});
    EXPECT_EQ(events,
              (std::vector<std::string>{"GlassConnected(\"Remote\")", "Calibrated(false)",
                                        "UpdateImu([0.0, 0.6, 0.0, 0.8])",
                                        "Error(\"ReadError: Other(\\\"No data received from socket\\\")\")",
                                        "GlassDisconnected(\"Remote\")"}));
    EXPECT_TRUE(fs::exists(folder / "calibration_data_remote.json"));
}

namespace {

// Takes events until the worker has ended and its queue is drained; the bound only guards
// against a hang.
std::vector<std::string> until_closed(ArBridge& bridge) {
    std::vector<FusionEvent> events;
    const auto give_up = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < give_up) {
        auto event = bridge.events().recv_timeout(100ms);
        if (event) {
            events.push_back(std::move(*event));
        } else if (event.error() == base::RecvError::Disconnected) {
            break;
        }
    }
    return texts(events);
}

}  // namespace

TEST_F(Worker, BridgeThreadWithoutGlassesEndsAndLaterCommandsAreLogged) {
    base::log::Capture log;
    auto bridge = ArBridge::create(std::nullopt, folder, seams());
    EXPECT_EQ(until_closed(bridge), std::vector<std::string>{"Error(\"GlassesError: Glasses not found\")"});
    EXPECT_EQ(bridge.try_receive().error(), base::RecvError::Disconnected);
    bridge.send_command(FusionCommand::StartCalibration);
    EXPECT_TRUE(
        log.contains(base::log::Level::Error, "ar_bridge", "Error sending command: \"SendError(..)\""));
}

TEST_F(Worker, BridgeThreadObeysShutdown) {
    base::log::Capture log;
    auto device = add_rokid();
    device->push_report(rokid_report(1'000'000, 0.0F));
    device->push_report(rokid_report(2'000'000, 1.0F));
    auto bridge = ArBridge::create(kRokid, folder, seams());
    auto first = bridge.events().recv_timeout(30s);
    ASSERT_TRUE(first);
    EXPECT_EQ(to_text(*first), "GlassConnected(\"Rokid Max\")");
    bridge.send_command(FusionCommand::StartCalibration);
    bridge.send_command(FusionCommand::Shutdown);
    auto rest = until_closed(bridge);
    ASSERT_GE(rest.size(), 3u);
    EXPECT_EQ(rest[0], "Calibrated(false)");
    EXPECT_EQ(rest.back(), "GlassDisconnected(\"Rokid Max\")");
    EXPECT_EQ(std::count(rest.begin(), rest.end(), "GlassDisconnected(\"Rokid Max\")"), 1);
    EXPECT_EQ(std::count(rest.begin(), rest.end(), "CalibrationStarted(true)"), 1);
    for (const auto& e : rest) EXPECT_EQ(e.rfind("Error(", 0), std::string::npos) << e;
    EXPECT_FALSE(device->is_open());
    bridge.send_command(FusionCommand::StopCalibration);
    EXPECT_TRUE(
        log.contains(base::log::Level::Error, "ar_bridge", "Error sending command: \"SendError(..)\""));
}

TEST(ArBridgeCommands, FiveWaitAtMostAndTheSceneSideNeedNotWait) {
    base::log::Capture log;
    auto [command_tx, command_rx] = base::bounded<FusionCommand>(kCommandCapacity);
    auto [event_tx, event_rx] = base::bounded<FusionEvent>(kEventCapacity);
    auto bridge = ArBridge::from_channels(std::move(command_tx), std::move(event_rx));
    for (int i = 0; i < 4; ++i) bridge.send_command(FusionCommand::StartCalibration);
    EXPECT_TRUE(bridge.try_send_command(FusionCommand::StopCalibration));
    EXPECT_EQ(bridge.try_send_command(FusionCommand::ResetCalibration).error(), base::SendError::Full);
    EXPECT_TRUE(log.records().empty());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(command_rx.try_recv().value(), FusionCommand::StartCalibration);
    EXPECT_EQ(command_rx.try_recv().value(), FusionCommand::StopCalibration);
    EXPECT_EQ(command_rx.try_recv().error(), base::RecvError::Empty);

    // The events queue holds 64 and the scene side takes them without waiting.
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(event_tx.try_send(CalibrationProgress{}));
    EXPECT_EQ(event_tx.try_send(CalibrationProgress{}).error(), base::SendError::Full);
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(bridge.try_receive());
    EXPECT_EQ(bridge.try_receive().error(), base::RecvError::Empty);

    command_rx.close();
    EXPECT_EQ(bridge.try_send_command(FusionCommand::Shutdown).error(), base::SendError::Disconnected);
    EXPECT_TRUE(
        log.contains(base::log::Level::Error, "ar_bridge", "Error sending command: \"SendError(..)\""));
}
