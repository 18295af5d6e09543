// The monitor list's RandR watch on Xorg with the dummy driver: each change made with xrandr
// reaches it through the server's events, and what it then holds is what the monitor list
// reads by probing.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "common_qov/monitor_system.hpp"
#include "common_qov/x11_monitor_watch.hpp"
#include "testsupport/x_server.hpp"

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
