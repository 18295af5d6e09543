// The built app on a display with a window manager: a second app started while one runs brings
// the first one's window to the front, whether it was minimised or covered, and ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "app_process.hpp"
#include "testsupport/temp_env.hpp"
#include "testsupport/x_server.hpp"

// Xlib last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using namespace nvx::testing;
using namespace std::chrono_literals;

// openbox on the test's server, a child of this test, ended by its process id.
struct WindowManager {
    pid_t pid = -1;
    WindowManager() {
        pid = ::fork();
        if (pid == 0) {
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~WindowManager() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
};

// The test's own look at the display, on a connection of its own.
struct Desktop {
    Display* display = XOpenDisplay(nullptr);
    ~Desktop() {
        if (display) XCloseDisplay(display);
    }
    Window root() const { return DefaultRootWindow(display); }
    Atom atom(const char* name) const { return XInternAtom(display, name, False); }

    std::vector<unsigned long> cardinals(Window window, const char* name, Atom type) const {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> values;
        if (XGetWindowProperty(display, window, atom(name), 0, 4096, False, type, &actual, &format, &count,
                               &left, &data) == Success &&
            data && format == 32) {
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            values.assign(items, items + count);
        }
        if (data) XFree(data);
        return values;
    }
    bool managed() const { return !cardinals(root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty(); }
    // The managed window of process `pid`, if it has one.
    std::optional<Window> window_of(pid_t pid) const {
        for (unsigned long window : cardinals(root(), "_NET_CLIENT_LIST", XA_WINDOW)) {
            const auto owner = cardinals(window, "_NET_WM_PID", XA_CARDINAL);
            if (!owner.empty() && owner[0] == static_cast<unsigned long>(pid)) return window;
        }
        return std::nullopt;
    }
    Window active() const {
        const auto active = cardinals(root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        return active.empty() ? 0 : active[0];
    }
    // The managed window on top of all others.
    Window topmost() const {
        const auto stacking = cardinals(root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
        return stacking.empty() ? 0 : stacking.back();
    }
    bool viewable(Window window) const {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    }
    bool shown_and_active(Window window) const {
        return viewable(window) && active() == window && topmost() == window;
    }
};

enum class Hidden { Minimised, Covered };
void PrintTo(Hidden hidden, std::ostream* out) {
    *out << (hidden == Hidden::Minimised ? "minimised" : "covered");
}

class AppStartOnX : public ::testing::TestWithParam<Hidden> {};

// The first app's window minimised, or covered by another window that has the focus: the second
// app says that the app is already running, brings that window to the front and ends with
// status 0; the first one goes on as it was, its log its own.
TEST_P(AppStartOnX, ASecondAppBringsTheFirstOnesWindowToTheFront) {
    testsupport::TempEnv env;
    testsupport::XServer server({testsupport::XServer::Kind::Xvfb, 1280, 800, true});
    ASSERT_TRUE(server.ok()) << server.error();
    WindowManager manager;
    Desktop desktop;
    ASSERT_NE(desktop.display, nullptr);
    ASSERT_TRUE(wait_for([&] { return desktop.managed(); }, 30s)) << "openbox did not start";

    const fs::path logs = env.root() / "logs";
    std::ofstream(env.root() / "script.txt") << log_path_reply(logs.string());
    const std::vector<std::string> app_env = {
        "QT_QPA_PLATFORM=xcb", "DISPLAY=" + server.display(), "NUVIKCORE_LIB_DIR=" + kFakeDir,
        "NUVIKCORE_FAKE_SCRIPT=" + (env.root() / "script.txt").string()};
    const fs::path log = logs / "nuvikxr.log";
    AppProcess first;
    first.start(env.root(), app_env);
    std::optional<Window> window;
    ASSERT_TRUE(wait_for(
        [&] {
            window = desktop.window_of(first.pid);
            return window && desktop.shown_and_active(*window) &&
                   read(log).find("Window shown: NuvikXR\n") != std::string::npos;
        },
        30s))
        << read(log) << read(first.err_file);

    Window cover = 0;
    if (GetParam() == Hidden::Minimised) {
        ASSERT_TRUE(XIconifyWindow(desktop.display, *window, DefaultScreen(desktop.display)));
        XFlush(desktop.display);
        ASSERT_TRUE(wait_for([&] { return !desktop.viewable(*window) && desktop.active() != *window; }, 30s));
    } else {
        cover = XCreateSimpleWindow(desktop.display, desktop.root(), 0, 0, 1280, 800, 0, 0, 0);
        XStoreName(desktop.display, cover, "Another program");
        XMapWindow(desktop.display, cover);
        XFlush(desktop.display);
        ASSERT_TRUE(wait_for([&] { return desktop.shown_and_active(cover); }, 30s))
            << "the other window did not take the front";
    }

    fs::create_directories(env.root() / "second");
    AppProcess second;
    second.start(env.root() / "second", app_env);
    EXPECT_EQ(second.wait(30s), 0) << read(second.err_file);
    EXPECT_NE(read(second.err_file).find("NuvikXR is already running"), std::string::npos)
        << read(second.err_file);
    EXPECT_TRUE(wait_for([&] { return desktop.shown_and_active(*window); }, 30s))
        << "viewable " << desktop.viewable(*window) << ", active " << desktop.active() << ", topmost "
        << desktop.topmost() << ", the app's " << *window;

    // The first app runs on, alone in its log, and still ends as it should.
    EXPECT_EQ(first.wait(0s), -1) << read(first.err_file);
    const std::string text = read(log);
    const std::regex start(R"(NuvikXR \S+ starting)");
    EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), start), std::sregex_iterator()), 1)
        << text;
    ASSERT_EQ(kill(first.pid, SIGTERM), 0);
    EXPECT_EQ(first.wait(30s), 0) << read(first.err_file);
    if (cover) XDestroyWindow(desktop.display, cover);
}

INSTANTIATE_TEST_SUITE_P(Hidden, AppStartOnX, ::testing::Values(Hidden::Minimised, Hidden::Covered),
                         [](const ::testing::TestParamInfo<Hidden>& p) {
                             return p.param == Hidden::Minimised ? "minimised" : "covered";
                         });

}  // namespace
