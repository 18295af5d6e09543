// End to end, as a person meets it: the UI app's own start-up in this process (its services, its
// views, its window on the xcb platform), the real companion library and the real renderer that
// the app starts, on a private Xorg with the dummy driver and openbox (Xvfb for the case where
// nothing can be made). The udev rules are in place in a mount namespace of this process only.
// Each test is a process of its own (CTest runs them so).
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <QApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "event_wait.hpp"
#include "foundation/service_registry.hpp"
#include "nuvik_native/qt/qt_event_loop.hpp"
#include "services/ar_space_service.hpp"
#include "services/native_service.hpp"
#include "startup/startup.hpp"
#include "testsupport/build_tree.hpp"
#include "testsupport/randr_state.hpp"
#include "testsupport/root_shot.hpp"
#include "testsupport/temp_env.hpp"
#include "testsupport/x_server.hpp"

// Xlib last: its macros (None, Status) would break the headers above.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nvx::waits::runUntil;
using Kind = testsupport::XServer::Kind;

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits without an event loop (before the app exists).
bool waitPlain(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s) {
    // The answer that ended the wait is the one given: asking again may catch a moment in between.
    const auto end = std::chrono::steady_clock::now() + timeout;
    bool met = false;
    while (!(met = done()) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
    return met;
}

// Covers /etc/udev/rules.d with a folder that holds the app's rules, for this process and the
// programs it starts; nothing outside them sees it.
std::string coverUdevRules() {
    if (!fs::is_directory("/etc/udev/rules.d")) return "there is no /etc/udev/rules.d to cover";
    if (::unshare(CLONE_NEWNS) != 0) return std::string("no mount namespace here: ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("mounts cannot be made private: ") + std::strerror(errno);
    if (::mount("nv-udev", "/etc/udev/rules.d", "tmpfs", 0, "mode=0755") != 0)
        return std::string("no folder can be mounted: ") + std::strerror(errno);
    fs::copy_file(NV_UDEV_RULES, "/etc/udev/rules.d/70-nuvikxr-drivers.rules");
    return {};
}

// A program started on the test's display; ended by its id.
struct Background {
    pid_t pid = -1;
    Background(const testsupport::XServer& x, const std::string& command) {
        pid =
            static_cast<pid_t>(std::stol(testsupport::output_of(x, command + " >/dev/null 2>&1 & echo $!")));
    }
    ~Background() {
        if (pid > 0) ::kill(pid, SIGKILL);
    }
};

struct Colour {
    int r, g, b;
    unsigned long pixel() const { return static_cast<unsigned long>((r << 16) | (g << 8) | b); }
    bool near(const testsupport::Rgb& c) const {
        return std::abs(c.r - r) < 70 && std::abs(c.g - g) < 70 && std::abs(c.b - b) < 70;
    }
};
constexpr Colour kMagenta{240, 20, 230};
constexpr Colour kCyan{20, 220, 230};

class VirtualDisplaysEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        static bool ran = false;
        if (ran) GTEST_SKIP() << "each test needs a process of its own (CTest runs them so)";
        ran = true;
    }

    // The desktop, then the app on it, started as `main` starts it.
    void start(Kind kind) {
        const std::string why = coverUdevRules();
        if (!why.empty()) GTEST_SKIP() << "the udev rules cannot be put in place: " << why;
        env = std::make_unique<testsupport::TempEnv>();
        x = std::make_unique<testsupport::XServer>(testsupport::XServer::Options{kind, 1920, 1080, true});
        ASSERT_TRUE(x->ok()) << x->error();
        wm = std::make_unique<Background>(*x, "openbox --sm-disable");
        ASSERT_TRUE(waitPlain([&] {
            return x->run("xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window") == 0;
        })) << "openbox did not come up";
        before = screenState();
        display = XOpenDisplay(x->display().c_str());
        ASSERT_NE(display, nullptr);

        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        static int argc = 1;
        static char name[] = "nuvik_xr_virtual_display_e2e_tests";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        nvx::prepareApplication(*app);
        app->setQuitOnLastWindowClosed(false);
        loop = std::make_unique<nuvik_native::qt::QtEventLoop>();
        engine = std::make_unique<QQmlApplicationEngine>();
        auto options = nuvik_native::LoadOptions::defaults();
        options.getenv = [](std::string_view variable) -> std::optional<std::string> {
            if (variable == nuvik_native::kLibraryDirVariable) return std::string(NV_BIN_DIR);
            return std::nullopt;
        };
        bool failed = false;
        [](VirtualDisplaysEndToEnd* self, nuvik_native::LoadOptions given, bool& broke) -> QCoro::Task<> {
            try {
                co_await nvx::initialize(*self->loop, given);
                self->window = nvx::showWindow(*self->engine);
            } catch (const std::exception& error) {
                ADD_FAILURE() << "start-up failed: " << error.what();
                broke = true;
            }
        }(this, options, failed);
        ASSERT_TRUE(runUntil([&] { return window != nullptr || failed; }, 60s));
        ASSERT_FALSE(failed);
        window->resize(1600, 1040);  // every control of the workspace in sight
    }

    void TearDown() override {
        if (app && nvx::ServiceRegistry::instance().has<nvx::ArSpaceService>()) {
            auto& arSpace = nvx::service<nvx::ArSpaceService>();
            arSpace.stopArSpaceProcessIfRunning();
            runUntil([&] { return !arSpace.processId(); }, 10s);
        }
        if (display) XCloseDisplay(display);
        // The app's windows go before their X server does.
        engine.reset();
        app.reset();
        wm.reset();
        x.reset();
        env.reset();
    }

    std::string xOutput(const std::string& command) { return testsupport::output_of(*x, command); }
    std::string screenState() { return testsupport::screen_state(*x); }
    // The app's log file (the renderer's lines are in it too).
    std::string log() {
        std::string text;
        const fs::path folder = env->root() / "config" / "nuvik_xr" / "logs";
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(folder, ignored)) text += read(entry.path());
        return text;
    }

    QQuickItem* current() {
        auto* stack = window->findChild<QObject*>("appStack");
        return stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
    }
    bool showing(const char* screen) {
        auto* stack = window->findChild<QObject*>("appStack");
        auto* item = current();
        return item && item->objectName() == screen && !stack->property("busy").toBool();
    }
    // The first visible item of this name in the window (dialogs included).
    QQuickItem* visible(const QString& name) {
        QQuickItem* found = nullptr;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (found || !item->isVisible()) return;
            if (item->objectName() == name) {
                found = item;
                return;
            }
            for (auto* child : item->childItems()) walk(child);
        };
        walk(window->contentItem());
        return found;
    }
    QQuickItem* waitFor(const QString& name, std::chrono::milliseconds timeout = 20s) {
        runUntil([&] { return visible(name) != nullptr; }, timeout);
        return visible(name);
    }
    // A press and release of the left button where the item is drawn, through the window.
    void tap(const QString& name) {
        QQuickItem* item = waitFor(name);
        ASSERT_NE(item, nullptr) << "nothing named " << name.toStdString() << " is shown";
        nvx::waits::settle(300ms);  // transitions end: the item is where it is drawn
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    std::optional<nuvik_native::RenderingWindow> monitorNamed(const std::string& friendlyName) {
        for (const auto& m : nvx::service<nvx::NativeService>().monitors.value())
            if (m.friendly_name == friendlyName) return m;
        return std::nullopt;
    }

    // From the splash, which must pass by itself, to the workspace's quick start for the glasses
    // (the virtual pair) on the first monitor.
    void reachQuickStart() {
        ASSERT_TRUE(runUntil([&] { return showing("AppInfoView"); }, 60s))
            << "the splash did not pass: " << (current() ? current()->objectName().toStdString() : "")
            << log();
        tap("appInfoContinue");
        ASSERT_TRUE(runUntil([&] { return showing("HomeView"); }));
        tap("deviceFreeButton");  // "Try Without Glasses"
        ASSERT_TRUE(runUntil([&] { return showing("Dashboard"); }));
        tap("optionArrow");
        ASSERT_TRUE(runUntil([&] { return showing("ArView"); }));
        std::optional<nuvik_native::RenderingWindow> glasses;
        ASSERT_TRUE(runUntil([&] {
            for (const auto& m : nvx::service<nvx::NativeService>().monitors.value())
                if (m.name == "DUMMY0") glasses = m;
            return glasses.has_value();
        }));
        tap(QString("monitorRow_%1").arg(glasses->id));
        ASSERT_NE(waitFor("basicSetup"), nullptr);
    }

    // The app started on a desktop of that kind, and led to the quick start; false when skipped or
    // failed.
    bool atQuickStart(Kind kind) {
        start(kind);
        if (IsSkipped() || HasFatalFailure()) return false;
        reachQuickStart();
        return !HasFatalFailure();
    }

    // The calibration hint of the first launch is answered with "Ok"; then the renderer connects.
    void launch() {
        ASSERT_NO_FATAL_FAILURE(tap("connectArSpaceButton"));
        ASSERT_NO_FATAL_FAILURE(tap("confirmButton"));
        ASSERT_TRUE(runUntil([] { return nvx::service<nvx::ArSpaceService>().connectedNow(); }, 120s))
            << log();
    }

    // An override-redirect window of one colour over a monitor's whole area.
    void cover(const nuvik_native::RenderingWindow& monitor, Colour colour) {
        XSetWindowAttributes attributes{};
        attributes.background_pixel = colour.pixel();
        attributes.override_redirect = True;
        const Window sheet = XCreateWindow(display, DefaultRootWindow(display), monitor.x, monitor.y,
                                           monitor.width, monitor.height, 0, CopyFromParent, InputOutput,
                                           CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
        XMapRaised(display, sheet);
        XSync(display, False);
    }

    // Pixels of the glasses' monitor (the renderer's, at 0, 0) near the colour, in one shot.
    int rendererPixels(Colour colour, const fs::path& shot) {
        const auto picture = testsupport::take_root_shot(*x, shot);
        int n = 0;
        for (int y = 0; y < 1080; y += 2)
            for (int x0 = 0; x0 < 1920; x0 += 2) n += colour.near(picture.at(x0, y));
        return n * 4;
    }
    // Waits until the renderer shows at least `share` of its monitor in each colour.
    bool rendererShows(std::initializer_list<Colour> colours, double share, const char* png) {
        const fs::path ppm = env->root() / "renderer.ppm";
        const auto shows = [&] {
            for (const auto& c : colours)
                if (rendererPixels(c, ppm) < share * 1920 * 1080) return false;
            return true;
        };
        const bool shown = runUntil(shows, 60s);
        fs::create_directories(NV_SCREENSHOT_DIR);
        QImage(QString::fromStdString(ppm.string()))
            .copy(0, 0, 1920, 1080)
            .save(QString(NV_SCREENSHOT_DIR) + "/" + png);
        return shown;
    }

    // "Add Virtual Monitor" at the add screen's first choice, 1920 x 1080: the monitor xrandr lists
    // as `listed`, as the app's monitor list has it.
    std::optional<nuvik_native::RenderingWindow> addTheDesktop(const std::string& listed) {
        tap("addVirtualMonitorButton");
        EXPECT_TRUE(runUntil([&] { return showing("ArView"); }, 30s)) << log();
        const std::string monitors = testsupport::monitors_in_pixels(*x);
        EXPECT_NE(monitors.find(listed), std::string::npos) << monitors;
        EXPECT_TRUE(runUntil([&] { return monitorNamed("Virtual Desktop 1").has_value(); }, 15s)) << log();
        auto made = monitorNamed("Virtual Desktop 1");
        if (made) {
            EXPECT_EQ(std::tie(made->x, made->width, made->height), std::make_tuple(1920, 1920u, 1080u));
        }
        return made;
    }

    // A window placed on the display is what the renderer shows; then "Remove All".
    void showItThenRemoveAll(const nuvik_native::RenderingWindow& made, const char* png) {
        cover(made, kMagenta);
        ASSERT_NO_FATAL_FAILURE(launch());
        EXPECT_TRUE(rendererShows({kMagenta}, 0.03, png))
            << "the renderer shows no screen of the new display";
        removeAllLeavesTheScreenAsBefore();
    }

    void removeAllLeavesTheScreenAsBefore() {
        tap("removeAllButton");
        const auto same = [&] {
            return testsupport::without_dummy_connection(screenState()) ==
                   testsupport::without_dummy_connection(before);
        };
        EXPECT_TRUE(runUntil(same, 30s)) << screenState() << "\nbefore:\n" << before;
        EXPECT_TRUE(runUntil([&] { return !monitorNamed("Virtual Desktop 1"); }, 15s));
    }

    std::unique_ptr<testsupport::TempEnv> env;
    std::unique_ptr<testsupport::XServer> x;
    std::unique_ptr<Background> wm;
    Display* display = nullptr;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<nuvik_native::qt::QtEventLoop> loop;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;
    std::string before;
};

TEST_F(VirtualDisplaysEndToEnd, AddDesktopOnAFreeOutputIsShownByTheRendererAndRemoveAllUndoesIt) {
    if (!atQuickStart(Kind::XorgDummy)) return;
    tap("addDesktopButton");
    ASSERT_TRUE(runUntil([&] { return showing("AddVirtualDisplays"); }));
    nvx::waits::settle(800ms);
    const QImage addScreen = window->grabWindow();
    fs::create_directories(NV_SCREENSHOT_DIR);
    ASSERT_TRUE(addScreen.save(QString(NV_SCREENSHOT_DIR) + "/nuvik_xr_add_virtual_display.png"));
    // The add button is drawn in the app's strong violet (#7C3AED) around its white text.
    auto* add = visible("addVirtualMonitorButton");
    ASSERT_NE(add, nullptr);
    const QRectF area = add->mapRectToScene(QRectF(0, 0, add->width(), add->height()));
    int violet = 0;
    for (int py = int(area.top()); py < int(area.bottom()); ++py)
        for (int px = int(area.left()); px < int(area.right()); ++px) {
            const QColor c = addScreen.pixelColor(px, py);
            violet += std::abs(c.red() - 0x7C) + std::abs(c.green() - 0x3A) + std::abs(c.blue() - 0xED) < 40;
        }
    EXPECT_GT(violet, int(area.width() * area.height() / 3)) << "violet pixels of the add button";

    const auto made = addTheDesktop("1920x1080+1920+0  DUMMY1");
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->name, "DUMMY1");
    showItThenRemoveAll(*made, "skydeck_virtual_display_output.png");
}

TEST_F(VirtualDisplaysEndToEnd, WithEveryOutputInUseTheDesktopIsAMonitorWithoutOutputShownTheSameWay) {
    if (!atQuickStart(Kind::XorgDummyOutputsInUse)) return;
    tap("addDesktopButton");
    ASSERT_TRUE(runUntil([&] { return showing("AddVirtualDisplays"); }));
    const auto made = addTheDesktop("NuvikXR:Virtual Desktop 1 1920x1080+1920+0");
    ASSERT_TRUE(made.has_value());
    EXPECT_NE(made->id & 0x80000000u, 0u);
    showItThenRemoveAll(*made, "skydeck_virtual_display_monitor.png");
}

TEST_F(VirtualDisplaysEndToEnd, ALayoutOfOneRowOfTwoMakesTwoDisplaysAndTheRendererShowsBoth) {
    if (!atQuickStart(Kind::XorgDummy)) return;
    tap("layoutTile_g1x2");
    tap("connectArSpaceButton");
    tap("confirmButton");
    // The displays come first, one after another; then the renderer starts with both.
    ASSERT_TRUE(runUntil([&] { return monitorNamed("Virtual Desktop 2").has_value(); }, 60s)) << log();
    const auto first = *monitorNamed("Virtual Desktop 1");
    const auto second = *monitorNamed("Virtual Desktop 2");
    EXPECT_EQ(std::tie(first.x, first.width), std::make_tuple(1920, 1920u));
    EXPECT_EQ(std::tie(second.x, second.width), std::make_tuple(3840, 1920u));
    cover(first, kMagenta);
    cover(second, kCyan);
    ASSERT_TRUE(runUntil([] { return nvx::service<nvx::ArSpaceService>().connectedNow(); }, 120s)) << log();
    EXPECT_TRUE(rendererShows({kMagenta, kCyan}, 0.015, "skydeck_layout_1x2.png"))
        << "the renderer does not show both displays";
}

TEST_F(VirtualDisplaysEndToEnd, OnXvfbTheDriverCardStays) {
    start(Kind::Xvfb);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(runUntil([&] { return visible("permissionCard") != nullptr; }, 60s)) << log();
    nvx::waits::settle(1s);
    EXPECT_TRUE(showing("SplashView"));
    auto* button = visible("permissionButton");
    auto* description = visible("permissionDescription");
    ASSERT_NE(button, nullptr);
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(button->property("text").toString(), "Install/Verify VirtualDisplay Driver");
    EXPECT_EQ(description->property("text").toString(),
              "Virtual display driver is required to create virtual displays");
    // It is the only card: the rules and permissions are there.
    int cards = 0;
    std::function<void(QQuickItem*)> count = [&](QQuickItem* item) {
        if (item->isVisible() && item->objectName() == "permissionCard") ++cards;
        for (auto* child : item->childItems()) count(child);
    };
    count(window->contentItem());
    EXPECT_EQ(cards, 1);
    // A refresh asks again and gets the same answer.
    tap("refreshButton");
    nvx::waits::settle(2s);
    EXPECT_TRUE(showing("SplashView"));
    EXPECT_NE(visible("permissionCard"), nullptr);
}

}  // namespace
