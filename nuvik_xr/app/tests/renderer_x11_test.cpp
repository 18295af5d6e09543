// The renderer started by the app's renderer service on a real display (Xvfb): it opens on the
// monitor the companion library lists, connects, and shows the popup the service sends. A picture
// of it is kept for the eye.
#include <gtest/gtest.h>
#include <signal.h>
#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ar_space_fakes.hpp"
#include "foundation/logger.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/storage_service.hpp"
#include "nuvik_native/qt/qt_event_loop.hpp"
#include "real_library.hpp"
#include "services/ar_space_service.hpp"
#include "services/file_service.hpp"
#include "testsupport/build_tree.hpp"
#include "testsupport/temp_env.hpp"
#include "testsupport/x_server.hpp"

namespace {

using namespace ar_space_test;
namespace fs = std::filesystem;

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Pixels brighter than mid-grey in a rectangle of a binary PPM; -1 when it cannot be read.
int brightPixels(const fs::path& ppm, int x0, int y0, int x1, int y1) {
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, max = 0;
    in >> magic >> width >> height >> max;
    in.get();
    if (magic != "P6" || width <= 0 || height <= 0) return -1;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    if (!in) return -1;
    int n = 0;
    for (int y = std::max(y0, 0); y < y1 && y < height; ++y)
        for (int x = std::max(x0, 0); x < x1 && x < width; ++x) {
            auto i = static_cast<std::size_t>(y * width + x) * 3;
            if (rgb[i] + rgb[i + 1] + rgb[i + 2] > 3 * 128) ++n;
        }
    return n;
}

TEST(RendererOnADisplay, StartedByTheServiceItOpensOnTheListedMonitorConnectsAndShowsThePopupItIsSent) {
    testsupport::TempEnv env;
    testsupport::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    static int argc = 1;
    static char name[] = "nuvik_xr_renderer_x11_tests";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    nuvik_native::qt::QtEventLoop loop;
    auto ready = NativeLib::instance().init(loop, nvx::testing::realLibraryIn(NV_BIN_DIR));
    run_until([&] { return ready.is_ready(); });
    ASSERT_NO_THROW(ready.get());
    auto listed = common_monitor_handler::getRenderingWindows();
    run_until([&] { return listed.is_ready(); });
    auto monitors = listed.get();
    ASSERT_EQ(monitors.size(), 1u);

    nvx::LoggerService::instance().open(env.root());
    auto& registry = nvx::ServiceRegistry::instance();
    auto files = registry.put(std::make_unique<nvx::FileService>("skydeck")).init();
    run_until([&] { return files.isReady(); });
    registry.put(std::make_unique<nvx::StorageService>())
        .open(QString::fromStdString((env.root() / "p.json").string()));
    auto& service = registry.put(std::make_unique<nvx::ArSpaceService>());
    auto devices = std::make_unique<FakeDevices>();
    // The glasses are the one monitor; a second entry only so that there is something to show.
    devices->list = {monitors[0], monitor(monitors[0].id + 1000, 1920, 1080, false, "Elsewhere")};
    devices->display = monitors[0];
    devices->device = ArDevice{"virtual", "Virtual", "Virtual", 0, 0, ArDeviceType{}};
    service.setDevices(std::move(devices));
    std::vector<int> exitCodes;
    QObject::connect(&service, &nvx::ArSpaceService::arSpaceProcessEnded,
                     [&](qint64, int code) { exitCodes.push_back(code); });
    auto log = [&] { return read(env.root() / "nuvikxr.log"); };

    auto init = service.init();
    run_until([&] { return log().find("ArSocket: Server started") != std::string::npos; }, 5s);
    auto start = service.startFreeSetupArSpace(std::vector<RenderingWindow>{});
    run_until([&] { return start.isReady(); });
    run_until([&] { return service.connectedNow() || !exitCodes.empty(); }, 30s);
    ASSERT_TRUE(service.connectedNow()) << log();
    run_until([&] { return log().find("Setting borderless") != std::string::npos; }, 15s);

    auto sent = service.sendMessageToArSpace(ServerMessage::show_popup("Started from NuvikXR"));
    run_until([&] { return log().find("Showing popup: Started from NuvikXR") != std::string::npos; }, 15s);
    ASSERT_NE(log().find("Showing popup: Started from NuvikXR"), std::string::npos) << log();
    // The popup's text stands 50 px from the left and bottom edges of the monitor.
    const int height = static_cast<int>(monitors[0].height);
    bool drawn = false;
    fs::path ppm = env.root() / "shot.ppm";
    for (int i = 0; i < 100 && !drawn; ++i) {
        run_for(50ms);
        drawn = x.run("import -window root -depth 8 ppm:" + ppm.string()) == 0 &&
                brightPixels(ppm, 40, height - 120, 600, height - 30) > 50;
    }
    EXPECT_TRUE(drawn) << "the popup's text is drawn";
    fs::create_directories(NV_SCREENSHOT_DIR);
    EXPECT_EQ(
        x.run("import -window root '" + std::string(NV_SCREENSHOT_DIR) + "/nuvik_xr_renderer_started.png'"),
        0);

    service.stopArSpaceProcessIfRunning();
    run_until([&] { return !exitCodes.empty() && !service.connectedNow(); });
    EXPECT_EQ(exitCodes, std::vector<int>{-SIGKILL});
    registry.clear();
    nvx::LoggerService::instance().close();
}

}  // namespace
