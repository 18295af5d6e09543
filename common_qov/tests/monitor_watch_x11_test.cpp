// The monitor list's RandR watch on Xorg with the dummy driver: each change made with xrandr
// reaches it through the server's events, and what it then holds is what the monitor list
// reads by probing.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "common_qov/monitor_system.hpp"
#include "common_qov/x11_monitor_watch.hpp"
#include "testsupport/x_server.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

using namespace common_qov;
using namespace std::chrono_literals;

namespace {

// Counts the watch's calls; waits for the next (the bound catches a change that never came).
struct Calls {
    std::mutex mutex;
    std::condition_variable called;
    int count = 0;
    int now() {
        std::lock_guard lock(mutex);
        return count;
    }
    bool wait_beyond(int seen) {
        std::unique_lock lock(mutex);
        return called.wait_for(lock, 30s, [&] { return count > seen; });
    }
};

std::string ids_of(const std::vector<MonitorInfo>& monitors) {
    std::string text;
    for (const auto& m : monitors) text += m.device_name + "@" + std::to_string(m.x) + " ";
    return text;
}

}  // namespace

TEST(X11MonitorWatch, EachChangeArrivesAsAnEventAndMatchesTheProbedList) {
    testsupport::XServer server({.kind = testsupport::XServer::Kind::XorgDummy});
    if (!server.ok()) GTEST_SKIP() << server.error();
    auto watch = x11::MonitorWatch::start();
    ASSERT_TRUE(watch);
    EXPECT_EQ(watch->monitors(), platform_monitor_system().monitors().value());
    Calls calls;
    watch->on_change([&] {
        std::lock_guard lock(calls.mutex);
        ++calls.count;
        calls.called.notify_all();
    });

    struct Step {
        const char* command;
        std::size_t monitors;
    };
    const Step steps[] = {
        {"xrandr --addmode DUMMY1 1920x1080 && xrandr --output DUMMY1 --mode 1920x1080 --right-of DUMMY0", 2},
        {"xrandr --output DUMMY1 --pos 0x1080", 2},
        {"xrandr --addmode DUMMY2 1280x720 && xrandr --output DUMMY2 --mode 1280x720 --right-of DUMMY0", 3},
        {"xrandr --output DUMMY1 --off", 2},
        {"xrandr --output DUMMY1 --mode 1920x1080 --below DUMMY0", 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        const int seen = calls.now();
        ASSERT_EQ(server.run(step.command), 0);
        ASSERT_TRUE(calls.wait_beyond(seen)) << ids_of(watch->monitors());
        // Later events of the same change may still come: the list settles on the probed one.
        auto probed = platform_monitor_system().monitors().value();
        for (int i = 0; i < 100 && watch->monitors() != probed; ++i) {
            calls.wait_beyond(calls.now());
            probed = platform_monitor_system().monitors().value();
        }
        EXPECT_EQ(watch->monitors(), probed) << ids_of(watch->monitors()) << "/ " << ids_of(probed);
        EXPECT_EQ(watch->monitors().size(), step.monitors);
    }
}

// Changes that come while the watch reads the last ones: their events reach Xlib's queue with
// the reading's replies, and the watch must still take them. One client of the test's own moves
// an output back and forth as fast as the server takes it, then once more to where it stays;
// the test reads nothing, so no request of its own can wake the watch.
TEST(X11MonitorWatch, ABurstOfChangesEndsOnTheLastOne) {
    testsupport::XServer server({.kind = testsupport::XServer::Kind::XorgDummy});
    if (!server.ok()) GTEST_SKIP() << server.error();
    ASSERT_EQ(server.run("xrandr --addmode DUMMY1 1920x1080"
                         " && xrandr --fb 3840x2160 --output DUMMY1 --mode 1920x1080 --pos 0x1080"),
              0);
    auto watch = x11::MonitorWatch::start();
    ASSERT_TRUE(watch);

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    ASSERT_NE(resources, nullptr);
    RROutput dummy1 = 0;
    for (int i = 0; i < resources->noutput; ++i) {
        XRROutputInfo* info = XRRGetOutputInfo(display, resources, resources->outputs[i]);
        if (info && std::string(info->name, static_cast<std::size_t>(info->nameLen)) == "DUMMY1")
            dummy1 = resources->outputs[i];
        if (info) XRRFreeOutputInfo(info);
    }
    XRROutputInfo* output = XRRGetOutputInfo(display, resources, dummy1);
    ASSERT_TRUE(output && output->crtc != 0);
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, output->crtc);
    ASSERT_NE(crtc, nullptr);
    auto move_to = [&](int x, int y) {
        XRRSetCrtcConfig(display, resources, output->crtc, CurrentTime, x, y, crtc->mode, crtc->rotation,
                         &dummy1, 1);
    };
    for (int i = 0; i < 200; ++i) move_to(i % 2 * 1080, 1080);
    move_to(1920, 0);
    XRRFreeCrtcInfo(crtc);
    XRRFreeOutputInfo(output);
    XRRFreeScreenResources(resources);
    XCloseDisplay(display);

    auto dummy1_at = [&] {
        for (const auto& m : watch->monitors())
            if (m.device_name == "DUMMY1") return std::to_string(m.x) + "x" + std::to_string(m.y);
        return std::string("missing");
    };
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (dummy1_at() != "1920x0" && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(dummy1_at(), "1920x0") << ids_of(watch->monitors());
}
