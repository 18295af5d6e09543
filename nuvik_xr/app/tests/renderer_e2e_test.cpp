// End to end: the app's renderer service starts the real renderer program, headless, which
// connects to the real companion library's socket server; a Ping comes back as a Pong, and the
// stop ends the renderer and with it the link.
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ar_space_fakes.hpp"
#include "modules/ui.hpp"
#include "nuvik_native/qt/qt_event_loop.hpp"
#include "real_library.hpp"
#include "services/ar_space_service.hpp"
#include "services/file_service.hpp"
#include "services/logger.hpp"
#include "services/service_registry.hpp"
#include "services/storage_service.hpp"
#include "testsupport/temp_env.hpp"

namespace {

using namespace ar_space_test;

std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RendererEndToEnd, TheServiceStartsTheRendererWhichConnectsAnswersAPingAndIsEndedByTheStop) {
    testsupport::TempEnv env;
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    static int argc = 1;
    static char name[] = "nuvik_xr_renderer_e2e_tests";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    nuvik_native::qt::QtEventLoop loop;
    auto ready = NativeLib::instance().init(loop, nvx::testing::realLibraryIn(NV_BIN_DIR));
    run_until([&] { return ready.is_ready(); });
    ASSERT_NO_THROW(ready.get());

    nvx::LoggerService::instance().open(env.root());
    auto& registry = nvx::ServiceRegistry::instance();
    auto files = registry.put(std::make_unique<nvx::FileService>("skydeck")).init();
    run_until([&] { return files.isReady(); });
    registry.put(std::make_unique<nvx::StorageService>()).open(QString::fromStdString((env.root() / "p.json").string()));
    auto& service = registry.put(std::make_unique<nvx::ArSpaceService>());
    auto devices = std::make_unique<FakeDevices>();
    devices->list = {monitor(2, 1920, 1080, false, "Glasses"), monitor(3, 1920, 1080, true)};
    devices->display = devices->list[0];
    devices->device = ArDevice{"virtual", "Virtual", "Virtual", 0, 0, ArDeviceType{}};
    service.setDevices(std::move(devices));
    std::vector<ClientMessage> published;
    std::vector<int> exitCodes;
    auto messages = service.clientMessageStream.subscribe([&](const ClientMessage& m) { published.push_back(m); });
    QObject::connect(&service, &nvx::ArSpaceService::arSpaceProcessEnded,
                     [&](qint64, int code) { exitCodes.push_back(code); });
    auto log = [&] { return read(env.root() / "nuvikxr.log"); };

    auto init = service.init();
    run_until([&] { return log().find("ArSocket: Server started") != std::string::npos; }, 5s);
    ASSERT_NE(log().find("ArSocket: Server started"), std::string::npos) << log();

    auto start = service.startFreeSetupArSpace();
    run_until([&] { return start.isReady(); });
    ASSERT_TRUE(service.processId()) << log();
    EXPECT_TRUE(service.connectingNow());
    // The renderer tries after two seconds of its frame time.
    run_until([&] { return service.connectedNow() || !exitCodes.empty(); }, 30s);
    ASSERT_TRUE(service.connectedNow()) << log();
    EXPECT_FALSE(service.connectingNow());

    auto ping = service.sendMessageToArSpace(ServerMessage{server::Ping{}});
    run_until([&] { return !published.empty(); });
    ASSERT_EQ(published.size(), 1u) << log();
    EXPECT_EQ(published[0], ClientMessage{client::Pong{}});
    EXPECT_NE(log().find("ArSocket: ClientMessage: ClientMessage.pong()"), std::string::npos);
    // Its output reaches the log.
    EXPECT_NE(log().find("Successfully connected to UI socket."), std::string::npos) << log();

    service.stopArSpaceProcessIfRunning();
    run_until([&] { return !exitCodes.empty() && !service.connectedNow(); });
    EXPECT_EQ(exitCodes, std::vector<int>{-SIGKILL});
    EXPECT_FALSE(service.connectedNow());
    EXPECT_FALSE(service.connectingNow());
    EXPECT_FALSE(nvx::service<nvx::StorageService>().rendererProcessId());
    messages.cancel();
    registry.clear();
    nvx::LoggerService::instance().close();
}

}  // namespace
