// End to end: the app's renderer service starts the real renderer program, headless, which
// connects to the real companion library's socket server. A Ping comes back as a Pong and the
// stop ends the renderer and with it the link; its non-ASCII output reaches the log as printed;
// a stop signal ends it through Exit; a second app started meanwhile leaves the link and the log
// alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "ar_space_fakes.hpp"
#include "foundation/logger.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/storage_service.hpp"
#include "foundation/ui.hpp"
#include "models/main_app.hpp"
#include "nuvik_native/qt/qt_event_loop.hpp"
#include "real_library.hpp"
#include "services/ar_space_service.hpp"
#include "services/file_service.hpp"
#include "startup/startup.hpp"
#include "testsupport/build_tree.hpp"
#include "testsupport/child_process.hpp"
#include "testsupport/temp_env.hpp"

namespace {

using namespace ar_space_test;

std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The app's services in this process, the log where the app keeps it, and the renderer
// started and connected.
class RendererEndToEnd : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        static int argc = 1;
        static char name[] = "nuvik_xr_renderer_e2e_tests";
        static char* argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
        loop = new nuvik_native::qt::QtEventLoop;
        auto ready = NativeLib::instance().init(*loop, nvx::testing::realLibraryIn(NV_BIN_DIR));
        run_until([&] { return ready.is_ready(); });
        ASSERT_NO_THROW(ready.get());
    }

    void SetUp() override {
        logs = env.config_home() / "nuvik_xr" / "logs";
        std::filesystem::create_directories(logs);
        nvx::LoggerService::instance().open(logs);
        auto& registry = nvx::ServiceRegistry::instance();
        auto files = registry.put(std::make_unique<nvx::FileService>("skydeck")).init();
        run_until([&] { return files.isReady(); });
        registry.put(std::make_unique<nvx::StorageService>()).open(nvx::preferencesFilePath());
        service = &registry.put(std::make_unique<nvx::ArSpaceService>());
        auto devices = std::make_unique<FakeDevices>();
        devices->list = {monitor(2, 1920, 1080, false, "Glasses"), monitor(3, 1920, 1080, true)};
        devices->display = devices->list[0];
        devices->device = ArDevice{"virtual", "Virtual", "Virtual", 0, 0, ArDeviceType{}};
        service->setDevices(std::move(devices));
        messages = service->clientMessageStream.subscribe(
            [this](const ClientMessage& m) { published.push_back(m); });
        QObject::connect(service, &nvx::ArSpaceService::arSpaceProcessEnded,
                         [this](qint64, int code) { exitCodes.push_back(code); });

        auto init = service->init();
        run_until([&] { return logged("ArSocket: Server started"); }, 5s);
        ASSERT_TRUE(logged("ArSocket: Server started")) << log();
        auto start = service->startFreeSetupArSpace();
        run_until([&] { return start.isReady(); });
        ASSERT_TRUE(service->processId()) << log();
        EXPECT_TRUE(service->connectingNow());
        // The renderer tries after two seconds of its frame time.
        run_until([&] { return service->connectedNow() || !exitCodes.empty(); }, 30s);
        ASSERT_TRUE(service->connectedNow()) << log();
        EXPECT_FALSE(service->connectingNow());
    }

    void TearDown() override {
        if (service && service->isRunning()) {
            const std::size_t ended = exitCodes.size();
            service->stopArSpaceProcessIfRunning();
            run_until([&] { return exitCodes.size() > ended; });
        }
        messages.cancel();
        nvx::ServiceRegistry::instance().clear();
        nvx::LoggerService::instance().close();
    }

    std::string log() const { return read(logs / "nuvikxr.log"); }
    bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }

    static inline QCoreApplication* app = nullptr;
    static inline nuvik_native::qt::QtEventLoop* loop = nullptr;
    testsupport::TempEnv env;
    std::filesystem::path logs;
    nvx::ArSpaceService* service = nullptr;
    nvx::Subscription messages;
    std::vector<ClientMessage> published;
    std::vector<int> exitCodes;
};

TEST_F(RendererEndToEnd, TheRendererAnswersAPingAndIsEndedByTheStop) {
    auto ping = service->sendMessageToArSpace(ServerMessage::of(ServerMessage::Kind::Ping));
    run_until([&] { return !published.empty(); });
    ASSERT_EQ(published.size(), 1u) << log();
    EXPECT_EQ(published[0], ClientMessage::of(ClientMessage::Kind::Pong));
    EXPECT_TRUE(logged("ArSocket: ClientMessage: ClientMessage.pong()"));
    // Its output reaches the log.
    EXPECT_TRUE(logged("Successfully connected to UI socket.")) << log();

    service->stopArSpaceProcessIfRunning();
    run_until([&] { return !exitCodes.empty() && !service->connectedNow(); });
    EXPECT_EQ(exitCodes, std::vector<int>{-SIGKILL});
    EXPECT_FALSE(service->connectedNow());
    EXPECT_FALSE(service->connectingNow());
    EXPECT_FALSE(nvx::service<nvx::StorageService>().rendererProcessId());
}

// The renderer's lines reach the log as it printed them, non-ASCII text and all.
TEST_F(RendererEndToEnd, TheRenderersNonAsciiTextReachesTheLogAsPrinted) {
    const std::string text = "h\u00f6m\u00e9 \u2192 \u4e2d \u2713";
    auto popup = service->sendMessageToArSpace(ServerMessage::show_popup(text));
    run_until([&] { return logged("Showing popup: h"); }, 30s);
    EXPECT_TRUE(logged("Showing popup: " + text + "\n")) << log();
}

// A stop signal (a logout) ends the app as a close does: the renderer ends through Exit, by
// itself, and the preferences are on the disk when the app's loop ends, the ended renderer's id
// gone from them.
TEST_F(RendererEndToEnd, AStopSignalEndsTheRendererThroughExitAndKeepsThePreferences) {
    const std::string preferences = nvx::preferencesFilePath().toStdString();
    run_until([&] { return read(preferences).find("\"rendererProcessId\"") != std::string::npos; });
    ASSERT_NE(read(preferences).find("\"rendererProcessId\""), std::string::npos) << read(preferences);
    nvx::endOnStopSignals();
    nvx::service<nvx::StorageService>().setUseLowPowerGpu(true);
    ASSERT_EQ(::raise(SIGTERM), 0);
    const int code = run_until_the_app_ends();
    EXPECT_EQ(code, 0) << "the stop did not end the loop: " << log();
    EXPECT_EQ(exitCodes, std::vector<int>{0}) << "ended by itself, not killed: " << log();
    EXPECT_TRUE(logged("Stopping on signal 15")) << log();
    EXPECT_TRUE(logged("Got message: Exit")) << log();
    const std::string text = read(preferences);
    EXPECT_NE(text.find("\"useLowPowerGpu\": true"), std::string::npos) << text;
    EXPECT_EQ(text.find("\"rendererProcessId\""), std::string::npos) << text;
}

// A second app while this one runs: it says so and ends, and this one's link and log are as
// they were.
TEST_F(RendererEndToEnd, ASecondAppLeavesTheFirstOnesRendererAndLogAlone) {
    ASSERT_TRUE(nvx::claimSingleInstance());
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testsupport::ChildProcess second(std::string(NV_BIN_DIR) + "/nuvik_xr", {});
    const int status = second.wait(30s);
    ::unsetenv("QT_QPA_PLATFORM");
    EXPECT_EQ(status, 0) << second.output();
    EXPECT_NE(second.output().find("NuvikXR is already running"), std::string::npos) << second.output();

    EXPECT_TRUE(service->connectedNow());
    RenderingWindow window = monitor(3, 1920, 1080, true);
    auto activate = service->sendMessageToArSpace(ServerMessage::activate(window));
    run_until([&] { return logged("Got message: Activate"); }, 30s);
    EXPECT_TRUE(logged("Got message: Activate")) << log();
    EXPECT_FALSE(logged("SendServerMessageError")) << log();
    const std::string text = log();
    EXPECT_EQ(text.find('\0'), std::string::npos) << "the log was written over";
    EXPECT_FALSE(std::regex_search(text, std::regex(R"(NuvikXR \S+ starting)")))
        << "the second app wrote into the log";
}

}  // namespace
