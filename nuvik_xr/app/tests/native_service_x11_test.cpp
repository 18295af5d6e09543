// The device service on the real companion library under an X server with several outputs:
// its monitors are the library's, and an output switched on or off reaches the list through
// the display-change events, with the user's capture settings kept; the build's fixed flags
// hold against what the library says it can do.
#include <gtest/gtest.h>
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <functional>

#include "common_qov/common_monitor_handler.hpp"
#include "event_wait.hpp"
#include "foundation/logger.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/storage_service.hpp"
#include "nuvik_native/native_lib.hpp"
#include "nuvik_native/qt/qt_event_loop.hpp"
#include "real_library.hpp"
#include "services/native_service.hpp"
#include "testsupport/build_tree.hpp"
#include "testsupport/temp_env.hpp"
#include "testsupport/x_server.hpp"

namespace {

namespace nn = nuvik_native;

struct NeverConnected : nvx::ArSpaceControl {
    nvx::Observable<bool> connected{false};
    const nvx::Observable<bool>& arSpaceConnected() const override { return connected; }
    void stopArSpaceProcessIfRunning() override {}
    QCoro::Task<> sendMessageToArSpace(nn::ServerMessage) override { co_return; }
};

bool spin(const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds(15)) {
    return nvx::waits::waitUntil(done, timeout);
}

std::vector<std::uint32_t> ids(const std::vector<nn::RenderingWindow>& windows) {
    std::vector<std::uint32_t> out;
    out.reserve(windows.size());
    for (const auto& w : windows) out.push_back(w.id);
    return out;
}

TEST(NativeServiceX11, TheMonitorsFollowTheOutputsOfTheXServer) {
    testsupport::TempEnv env;
    testsupport::XServer x({.kind = testsupport::XServer::Kind::XorgDummy});
    ASSERT_TRUE(x.ok()) << x.error();
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    int argc = 1;
    char name[] = "nuvik_xr_device_x11_tests";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    nn::qt::QtEventLoop loop;

    const nn::LoadOptions options = nvx::testing::realLibraryIn(NV_REAL_LIB_DIR);
    auto& registry = nvx::ServiceRegistry::instance();
    registry.put(std::make_unique<nvx::StorageService>())
        .open(QString::fromStdString((env.root() / "preferences.json").string()));
    auto& native = registry.put(std::make_unique<nvx::NativeService>());
    NeverConnected arSpace;
    bool ready = false;
    std::string failure;
    [](nn::qt::QtEventLoop& events, nn::LoadOptions opts, nvx::NativeService& service, NeverConnected& link,
       bool& done, std::string& failed) -> QCoro::Task<> {
        try {
            co_await nn::NativeLib::instance().init(events, opts);
            co_await service.init(link);
        } catch (const std::exception& error) {
            failed = error.what();
        }
        done = true;
    }(loop, options, native, arSpace, ready, failure);
    ASSERT_TRUE(spin([&] { return ready; }));
    ASSERT_EQ(failure, "");

    // The first listing: the library's monitors, which are the renderer's.
    ASSERT_TRUE(spin([&] { return !native.monitors().empty(); }));
    std::vector<std::uint32_t> expected;
    for (const auto& m : common_qov::all_monitors()) expected.push_back(m.id);
    EXPECT_EQ(ids(native.monitors()), expected);
    const std::size_t first = native.monitors().size();

    // The user's settings of the first monitor.
    auto chosen = native.monitors().front();
    chosen.properties = {true, nn::Resolution::R720p, nn::Fps::F30};
    native.updateRenderingWindow(chosen);

    // A second output switched on reaches the list through the display events.
    ASSERT_EQ(
        x.run("xrandr --addmode DUMMY1 1280x720 && xrandr --output DUMMY1 --mode 1280x720 --right-of DUMMY0"),
        0);
    EXPECT_TRUE(spin([&] { return native.monitors().size() == first + 1; })) << native.monitors().size();
    expected.clear();
    for (const auto& m : common_qov::all_monitors()) expected.push_back(m.id);
    EXPECT_EQ(ids(native.monitors()), expected);
    auto added =
        std::find_if(native.monitors().begin(), native.monitors().end(),
                     [](const nn::RenderingWindow& w) { return w.width == 1280 && w.height == 720; });
    ASSERT_NE(added, native.monitors().end());
    EXPECT_EQ(native.monitors().front().properties, chosen.properties);

    // And switched off again, it leaves.
    ASSERT_EQ(x.run("xrandr --output DUMMY1 --off"), 0);
    EXPECT_TRUE(spin([&] { return native.monitors().size() == first; })) << native.monitors().size();
    EXPECT_EQ(native.monitors().front().properties, chosen.properties);

    // The library picks windows on this server, yet the build's flags hold: a picked target stays
    // out of what the renderer may show.
    nn::RenderingWindow editor;
    editor.id = 77;
    editor.window_type = nn::RenderingWindowType::picked_target(true);
    native.pickedTargets.set({editor});
    EXPECT_EQ(ids(native.arSpaceRenderingWindows()()), ids(native.monitors()));

    registry.clear();
}

}  // namespace
