// The app as a whole, on the stand-in companion library: start-up and its failures as separate
// processes, the window close flow in this process.
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "../native/tests/fake_control.hpp"
#include "app_process.hpp"
#include "event_wait.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/ui.hpp"
#include "models/main_app.hpp"
#include "nuvik_native/qt/qt_event_loop.hpp"
#include "nuvik_native/records.hpp"
#include "services/ar_space_service.hpp"
#include "services/native_service.hpp"
#include "startup/startup.hpp"
#include "testsupport/build_tree.hpp"
#include "testsupport/temp_env.hpp"

namespace {

namespace fs = std::filesystem;
using nuvik_native::fake_support::fake;

using namespace nvx::testing;

TEST(AppStart, WithTheStandInLibraryItShowsTheWindowAndWritesItsLog) {
    testsupport::TempEnv env;
    fs::path logs = env.root() / "logs";
    std::ofstream(env.root() / "script.txt") << log_path_reply(logs.string());
    fs::path log = logs / "nuvikxr.log";
    fs::path preferences = env.config_home() / "nuvik_xr" / "preferences.json";
    std::string user_id;
    for (int run = 1; run <= 2; ++run) {
        if (run == 2) std::ofstream(log) << "previous run\n";
        AppProcess app;
        app.start(env.root(), {"NUVIKCORE_LIB_DIR=" + kFakeDir,
                               "NUVIKCORE_FAKE_SCRIPT=" + (env.root() / "script.txt").string()});
        bool shown = wait_for([&] { return read(log).find("Window shown: NuvikXR\n") != std::string::npos; },
                              std::chrono::seconds(30));
        EXPECT_EQ(app.wait(std::chrono::seconds(0)), -1) << read(app.err_file);  // still running
        app.stop();
        ASSERT_TRUE(shown) << read(log) << read(app.err_file);
        std::string text = read(log);
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d\d-\d\d \d\d:\d\d:\d\d .*)"))) << line;
        // One run's entries only: the file starts afresh.
        EXPECT_EQ(text.find("previous run"), std::string::npos) << text;
        // The launch count and the installation's id are kept across the restart.
        std::string prefs = read(preferences);
        EXPECT_NE(prefs.find("\"should_review_times_launched\": " + std::to_string(run)), std::string::npos)
            << prefs;
        auto at = prefs.find("\"userId\": \"");
        ASSERT_NE(at, std::string::npos) << prefs;
        std::string id = prefs.substr(at + 11, 36);
        if (run == 1) user_id = id;
        EXPECT_EQ(id, user_id);
    }
}

struct Failure {
    const char* what;
    std::function<std::vector<std::string>(const fs::path& root)> setup;
    const char* message;
};

TEST(AppStart, AStartUpFailureSaysWhyExitsNonZeroAndLeavesTheLogAlone) {
    const Failure failures[] = {
        {"a library that cannot be loaded",
         [](const fs::path& root) {
             fs::create_directories(root / "lib");
             std::ofstream(root / "lib" / "libnuvikcore.so") << "not a library";
             return std::vector<std::string>{"NUVIKCORE_LIB_DIR=" + (root / "lib").string()};
         },
         "Failed to load"},
        {"a library of another build",
         [](const fs::path& root) {
             std::ofstream(root / "script.txt") << "hash 12345\n";
             return std::vector<std::string>{"NUVIKCORE_LIB_DIR=" + kFakeDir,
                                             "NUVIKCORE_FAKE_SCRIPT=" + (root / "script.txt").string()};
         },
         "Content hash mismatch"},
    };
    for (const auto& failure : failures) {
        testsupport::TempEnv env;
        // A previous run's log where this run would write its own.
        fs::path documents = env.root() / "home" / "Documents";
        fs::create_directories(documents);
        std::ofstream(documents / "nuvikxr.log") << "previous run\n";
        AppProcess app;
        app.start(env.root(), failure.setup(env.root()));
        int status = app.wait(std::chrono::seconds(30));
        std::string err = read(app.err_file);
        EXPECT_NE(status, 0) << failure.what;
        EXPECT_NE(status, -1) << failure.what << ": still running";
        EXPECT_NE(err.find("start-up failed"), std::string::npos) << failure.what << ": " << err;
        EXPECT_NE(err.find(failure.message), std::string::npos) << failure.what << ": " << err;
        EXPECT_EQ(read(documents / "nuvikxr.log"), "previous run\n") << failure.what;
    }
}

// A logout's SIGTERM, a closed terminal's SIGHUP, Ctrl+C: the app ends as a close does, with
// status 0 and its preferences on the disk; a second app started while it ran ended at once.
TEST(AppStart, AStopSignalEndsTheAppWithStatusZeroAndASecondAppEndsAtOnce) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        testsupport::TempEnv env;
        fs::path logs = env.root() / "logs";
        std::ofstream(env.root() / "script.txt") << log_path_reply(logs.string());
        const std::vector<std::string> library = {
            "NUVIKCORE_LIB_DIR=" + kFakeDir, "NUVIKCORE_FAKE_SCRIPT=" + (env.root() / "script.txt").string()};
        fs::path log = logs / "nuvikxr.log";
        AppProcess app;
        app.start(env.root(), library);
        ASSERT_TRUE(
            wait_for([&] { return read(log).find("ArSocket: Server started\n") != std::string::npos; },
                     std::chrono::seconds(30)))
            << read(log) << read(app.err_file);

        fs::create_directories(env.root() / "second");
        AppProcess second;
        second.start(env.root() / "second", library);
        EXPECT_EQ(second.wait(std::chrono::seconds(30)), 0) << read(second.err_file);
        EXPECT_NE(read(second.err_file).find("NuvikXR is already running"), std::string::npos)
            << read(second.err_file);
        const std::string text = read(log);
        const std::regex start(R"(NuvikXR \S+ starting)");
        EXPECT_EQ(
            std::distance(std::sregex_iterator(text.begin(), text.end(), start), std::sregex_iterator()), 1)
            << "one app's entries only: " << text;

        ASSERT_EQ(kill(app.pid, signal), 0);
        EXPECT_EQ(app.wait(std::chrono::seconds(30)), 0) << read(app.err_file);
        EXPECT_NE(read(log).find("Stopping on signal " + std::to_string(signal) + "\n"), std::string::npos)
            << read(log);
        const std::string prefs = read(env.config_home() / "nuvik_xr" / "preferences.json");
        EXPECT_NE(prefs.find("\"should_review_times_launched\": 1"), std::string::npos) << prefs;
    }
}

// Started with a stop signal ignored (nohup; a background job of a script, where the shell
// ignores SIGINT): that signal leaves the app running, and SIGTERM still ends it with status 0.
TEST(AppStart, AStopSignalIgnoredAtItsStartStaysIgnored) {
    struct Case {
        const char* what;
        std::vector<std::string> launcher;
        int ignored;
    };
    const Case cases[] = {
        {"nohup", {"nohup"}, SIGHUP},
        {"a background job of a script", {"sh", "-c", "\"$0\" \"$@\" & wait $!"}, SIGINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempEnv env;
        fs::path logs = env.root() / "logs";
        std::ofstream(env.root() / "script.txt") << log_path_reply(logs.string());
        fs::path log = logs / "nuvikxr.log";
        AppProcess launched;
        launched.launcher = c.launcher;
        launched.start(env.root(), {"NUVIKCORE_LIB_DIR=" + kFakeDir,
                                    "NUVIKCORE_FAKE_SCRIPT=" + (env.root() / "script.txt").string()});
        ASSERT_TRUE(
            wait_for([&] { return read(log).find("ArSocket: Server started\n") != std::string::npos; },
                     std::chrono::seconds(30)))
            << read(log) << read(launched.err_file);
        // The app itself, which the shell may have started as a child of its own: the one that
        // holds the single-instance lock.
        const pid_t app = std::stoi(read(env.config_home() / "nuvik_xr" / "nuvik_xr.lock"));
        ASSERT_GT(app, 0);
        // Ignored as the system sees it, so that it never reaches the app: a signal the app took
        // could race with the SIGTERM below and go unseen in the log.
        const std::string status = read("/proc/" + std::to_string(app) + "/status");
        std::smatch ignored;
        ASSERT_TRUE(std::regex_search(status, ignored, std::regex(R"(SigIgn:\s*([0-9a-f]+))"))) << status;
        EXPECT_TRUE((std::stoull(ignored[1], nullptr, 16) >> (c.ignored - 1)) & 1) << status;
        ASSERT_EQ(kill(app, c.ignored), 0);
        ASSERT_EQ(kill(app, SIGTERM), 0);
        EXPECT_EQ(launched.wait(std::chrono::seconds(30)), 0) << read(launched.err_file);
        const std::string text = read(log);
        EXPECT_NE(text.find("Stopping on signal " + std::to_string(SIGTERM) + "\n"), std::string::npos)
            << text;
        EXPECT_EQ(text.find("Stopping on signal " + std::to_string(c.ignored) + "\n"), std::string::npos)
            << text;
    }
}

// The kB after `key` in /proc/<pid>/status.
std::size_t status_kb(pid_t pid, const std::string& key) {
    const std::string status = read("/proc/" + std::to_string(pid) + "/status");
    std::smatch found;
    if (!std::regex_search(status, found, std::regex(key + R"(:\s*(\d+) kB)"))) return 0;
    return std::stoul(found[1]);
}

// A peer on the app's socket that sends valid messages as fast as it can, 8 MiB of "Pong" (1.4
// million texts) on the real companion library: the app takes them all, and its memory stays
// where it was, since the library reads no faster than the app takes them.
TEST(AppStart, AFloodOfValidMessagesLeavesTheAppsMemoryWhereItWas) {
    testsupport::TempEnv env;
    fs::permissions(env.runtime_dir(), fs::perms::owner_all, fs::perm_options::replace);
    const fs::path log = env.config_home() / "nuvik_xr" / "logs" / "nuvikxr.log";
    AppProcess app;
    app.start(env.root(), {"NUVIKCORE_LIB_DIR=" + std::string(NV_BIN_DIR)});
    ASSERT_TRUE(wait_for([&] { return read(log).find("ArSocket: Server started\n") != std::string::npos; },
                         std::chrono::seconds(30)))
        << read(log) << read(app.err_file);
    const std::size_t before = status_kb(app.pid, "VmRSS");
    ASSERT_GT(before, 0u);

    const int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (env.runtime_dir() / "nuvikxr.sock").string();
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    const std::string pong = R"("Pong")";
    const std::size_t texts = (std::size_t{8} << 20) / pong.size();
    std::string flood;
    flood.reserve(texts * pong.size());
    for (std::size_t i = 0; i < texts; ++i) flood += pong;
    for (std::size_t at = 0; at < flood.size();) {
        const ssize_t n = ::send(peer, flood.data() + at, flood.size() - at, MSG_NOSIGNAL);
        ASSERT_GT(n, 0) << "the app's end of the link went away";
        at += static_cast<std::size_t>(n);
    }
    const std::size_t peak = status_kb(app.pid, "VmHWM");
    ::close(peer);
    EXPECT_LT(peak, before + std::size_t{64} * 1024)
        << "the app grew from " << before / 1024 << " MB to a peak of " << peak / 1024 << " MB while "
        << texts << " messages came";
    EXPECT_EQ(app.wait(std::chrono::seconds(0)), -1) << read(app.err_file);  // still running
}

TEST(AppStart, WithoutADisplayItSaysSoInOneLineAndEndsWithStatusOne) {
    // An X display number no server serves.
    int free = 900;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(free))) ++free;
    struct Case {
        const char* what;
        std::vector<std::string> env;  // "QT_QPA_PLATFORM" alone: Qt's default platform
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {"no DISPLAY, asked for help", {"QT_QPA_PLATFORM"}, {"--help"}, "DISPLAY is not set"},
        {"no DISPLAY", {"QT_QPA_PLATFORM"}, {}, "DISPLAY is not set"},
        {"the X11 platform by name", {"QT_QPA_PLATFORM=xcb"}, {}, "DISPLAY is not set"},
        {"-platform xcb over an offscreen variable", {}, {"-platform", "xcb"}, "DISPLAY is not set"},
        {"-display naming one that nobody serves",
         {"QT_QPA_PLATFORM"},
         {"-display", ":" + std::to_string(free)},
         "cannot open the display :" + std::to_string(free)},
        {"a display nobody serves",
         {"QT_QPA_PLATFORM", "DISPLAY=:" + std::to_string(free)},
         {},
         "cannot open the display"},
    };
    for (const auto& c : cases) {
        testsupport::TempEnv env;
        AppProcess app;
        app.start(env.root(), c.env, c.args);
        EXPECT_EQ(app.wait(std::chrono::seconds(30)), 1) << c.what;
        const std::string err = read(app.err_file);
        EXPECT_NE(err.find(c.says), std::string::npos) << c.what << ": " << err;
        EXPECT_NE(err.find("needs a display"), std::string::npos) << c.what << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.what << ": " << err;
    }
}

// --- the close flow, on an app started in this process

struct ClosingApp : ::testing::Test {
    static void SetUpTestSuite() {
        env = new testsupport::TempEnv;
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "nuvik_xr_app_tests";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
        nvx::prepareApplication(*app);
        loop = new nuvik_native::qt::QtEventLoop;
        engine = new QQmlApplicationEngine;
        bool ready = false;
        std::string error;
        [](bool& done, std::string& failed) -> QCoro::Task<> {
            try {
                co_await nvx::initialize(*loop, nuvik_native::fake_support::fake_options(kFakeDir));
                window = nvx::showWindow(*engine);
            } catch (const std::exception& e) {
                failed = e.what();
            }
            done = true;
        }(ready, error);
        run_until([&] { return ready; });
        ASSERT_EQ(error, "");
        ASSERT_NE(window, nullptr);
    }

    static void run_until(const std::function<bool()>& done,
                          std::chrono::seconds timeout = std::chrono::seconds(10)) {
        nvx::waits::waitUntil(done, timeout);
    }

    void SetUp() override {
        destroyed = false;
        nvx::MainApp::instance().destroyWindow = [this] { destroyed = true; };
        dialogs.clear();
        connection = QObject::connect(&nvx::UI::instance(), &nvx::UI::dialogShown,
                                      [this](int id, const QString& title, const QString& message,
                                             const QString& no, const QString& yes) {
                                          dialogs.push_back({id, title, message, no, yes});
                                      });
        calls_before = fake().calls();
    }
    void TearDown() override { QObject::disconnect(connection); }

    bool called(int id) const {
        fake().wait_idle();
        for (int i = calls_before; i < fake().calls(); ++i)
            if (fake().call_id(i) == id) return true;
        return false;
    }
    QObject* shown_dialog() const { return window->findChild<QObject*>("kDialog"); }

    static inline testsupport::TempEnv* env = nullptr;
    static inline QApplication* app = nullptr;
    static inline nuvik_native::qt::QtEventLoop* loop = nullptr;
    static inline QQmlApplicationEngine* engine = nullptr;
    static inline QQuickWindow* window = nullptr;

    struct Dialog {
        int id;
        QString title, message, no, yes;
    };
    bool destroyed = false;
    std::vector<Dialog> dialogs;
    QMetaObject::Connection connection;
    int calls_before = 0;
    static constexpr int kGetIds = 30;
    static constexpr int kRemoveAll = 32;
};

TEST_F(ClosingApp, StartUpCalledTheLibraryInTheServicesOrder) {
    // initApp, the log folder, then the renderer link's socket and its message stream, and the
    // device service's objects, its two streams and lists, one after the other.
    const std::vector<int> expected{54, 48, 23, 21, 13, 31, 18, 2, 1, 14, 12, 43};
    fake().wait_idle();
    std::vector<int> seen;
    for (int i = 0; i < fake().calls() && seen.size() < expected.size(); ++i)
        seen.push_back(fake().call_id(i));
    EXPECT_EQ(seen, expected);
    // The socket server starts in the background, after start-up went on.
    auto server_started = [] {
        fake().wait_idle();
        for (int i = 0; i < fake().calls(); ++i)
            if (fake().call_id(i) == 25) return true;
        return false;
    };
    run_until(server_started);
    EXPECT_TRUE(server_started());
}

TEST_F(ClosingApp, TheRendererServiceStartsWithTheDeviceServicesGlassesAndMonitors) {
    using namespace nuvik_native;
    auto& native = nvx::service<nvx::NativeService>();
    auto& arSpace = nvx::service<nvx::ArSpaceService>();
    auto display = [](std::uint32_t id, const char* name) {
        RenderingWindow w;
        w.id = id;
        w.name = name;
        w.friendly_name = name;
        w.width = 1920;
        w.height = 1080;
        w.window_type = RenderingWindowType::display(0, 60, false);
        w.properties.enabled = false;
        return w;
    };
    for (int turn = 0; turn < 3; ++turn) {  // the first listings, started at start-up, are done
        fake().wait_idle();
        QCoreApplication::processEvents();
    }
    native.monitors.set({display(4, "Glasses"), display(5, "Desk")});
    native.selectedDisplay.set(display(4, "Glasses"));
    native.selectedDevice.set(
        ArDevice{"1", "Air", "XREAL", 0x3318, 0x0424, ArDeviceType{ArDeviceType::Kind::Xreal, ""}});
    auto start = arSpace.startFreeSetupArSpace();  // the library makes no text: nothing starts
    run_until([&] { return start.isReady(); });
    ASSERT_TRUE(start.isReady());
    // The desk was switched on in the device service's list; the glasses display was left alone.
    ASSERT_EQ(native.monitors.value().size(), 2u);
    EXPECT_FALSE(native.monitors.value()[0].properties.enabled);
    EXPECT_TRUE(native.monitors.value()[1].properties.enabled);
    fake().wait_idle();
    int last = fake().calls() - 1;
    while (last >= 0 && fake().call_id(last) != 39) --last;
    ASSERT_GE(last, 0) << "the start-up arguments were not asked for";
    auto bytes = fake().call_args(last);
    records::wire::Reader reader(bytes);
    CliArgs args = codec::read<::records::CliArgs>(reader);
    ASSERT_TRUE(args.monitor);
    EXPECT_EQ(args.monitor->id, 4u);
    EXPECT_EQ(args.ar_device, native.selectedDevice.value()->deviceType);
    ASSERT_EQ(args.initial_rendering_monitors.size(), 1u);
    EXPECT_EQ(args.initial_rendering_monitors[0].id, 5u);
    EXPECT_FALSE(arSpace.connectingNow());
}

TEST_F(ClosingApp, AGridStartCreatesItsDisplayThroughTheDisplayServiceWithoutTellingTheRenderer) {
    using namespace nuvik_native;
    auto& native = nvx::service<nvx::NativeService>();
    for (int turn = 0; turn < 3; ++turn) {  // the first listings, started at start-up, are done
        fake().wait_idle();
        QCoreApplication::processEvents();
    }
    RenderingWindow glasses;
    glasses.id = 4;
    glasses.friendly_name = "Glasses";
    glasses.width = 1920;
    glasses.height = 1080;
    native.monitors.set({glasses});
    native.selectedDisplay.set(glasses);
    native.selectedDevice.set(
        ArDevice{"1", "Air", "XREAL", 0x3318, 0x0424, ArDeviceType{ArDeviceType::Kind::Xreal, ""}});
    // The driver makes display 9, and the system lists it at the first look.
    RenderingWindow made = glasses;
    made.id = 9;
    made.friendly_name = "Virtual Desktop 1";
    records::wire::VectorSink listing;
    records::wire::Writer writer(listing);
    writer.i32(1);
    codec::write(writer, made);
    fake().script("reply 28 00 01 09000000\nreply 43 00 " +
                  hex(std::string(listing.bytes().begin(), listing.bytes().end())));
    std::vector<QString> notices;
    auto shown = QObject::connect(&nvx::UI::instance(), &nvx::UI::noticeShown,
                                  [&](int, const QString&, const QString& text) { notices.push_back(text); });
    auto start = nvx::service<nvx::ArSpaceService>().startFixedSetupArSpace(
        nvx::DisplayFixedSetupType::single, {1920, 1080});
    run_until([&] { return start.isReady(); });
    QObject::disconnect(shown);
    ASSERT_TRUE(start.isReady());
    // Nothing refreshed the device service's monitors (no display change here), so the grid
    // finds too few and says so; the renderer was told nothing.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "Exception: Failed to add required displays 1, found 0");
    EXPECT_FALSE(called(24));
    EXPECT_FALSE(called(39));
    fake().wait_idle();
    int add = calls_before;
    while (add < fake().calls() && fake().call_id(add) != 28) ++add;
    ASSERT_LT(add, fake().calls());
    auto bytes = fake().call_args(add);
    records::wire::Reader reader(bytes);
    reader.u64();  // the receiver
    auto config = codec::read<::records::VirtualDisplayConfig>(reader);
    EXPECT_EQ(config.width, 1920u);
    EXPECT_EQ(config.height, 1080u);
    EXPECT_EQ(config.driverParameter, 110u);
    EXPECT_FALSE(config.driverFlag);
    EXPECT_EQ(config.refreshRate, 60u);
    EXPECT_EQ(config.name, "Virtual Desktop 1");
}

TEST_F(ClosingApp, TheWindowIsTitledAndShowsTheSplash) {
    EXPECT_EQ(window->title(), "NuvikXR");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "NuvikXR");
    EXPECT_TRUE(window->isVisible());
    run_until([] { return window->findChild<QObject*>("SplashView") != nullptr; });
    EXPECT_NE(window->findChild<QObject*>("SplashView"), nullptr);
    // A screen opened with go has no back button.
    EXPECT_EQ(window->findChild<QObject*>("backButton"), nullptr);
}

TEST_F(ClosingApp, WithoutVirtualDisplaysClosingEndsTheAppWithoutADialog) {
    window->close();
    run_until([&] { return destroyed; });
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(called(kGetIds));
    EXPECT_FALSE(called(kRemoveAll));
}

TEST_F(ClosingApp, WithVirtualDisplaysYesRemovesThemAllBeforeTheAppEnds) {
    fake().script("reply 30 00 02000000 05000000 06000000\nhold 32");
    window->close();
    run_until([&] { return !dialogs.empty(); });
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "Close App ?");
    EXPECT_EQ(dialogs[0].message, "Remove all virtual displays ?");
    EXPECT_EQ(dialogs[0].no, "No");
    EXPECT_EQ(dialogs[0].yes, "Yes");
    ASSERT_NE(shown_dialog(), nullptr);
    EXPECT_EQ(shown_dialog()->property("title").toString(), "Close App ?");
    nvx::UI::instance().dialogButton(dialogs[0].id, true);
    run_until([&] { return called(kRemoveAll); });
    EXPECT_FALSE(destroyed);  // not before the displays are gone
    fake().script("release 32");
    run_until([&] { return destroyed; });
    EXPECT_TRUE(destroyed);
}

TEST_F(ClosingApp, WithVirtualDisplaysNoEndsTheAppAndLeavesThem) {
    fake().script("reply 30 00 01000000 05000000");
    window->close();
    run_until([&] { return !dialogs.empty(); });
    ASSERT_EQ(dialogs.size(), 1u);
    // More close requests while it asks are the same request.
    window->close();
    window->close();
    run_until([] { return false; }, std::chrono::seconds(0));
    EXPECT_EQ(dialogs.size(), 1u);
    nvx::UI::instance().dialogButton(dialogs[0].id, false);
    run_until([&] { return destroyed; });
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(called(kRemoveAll));
}

TEST_F(ClosingApp, DismissingTheDialogKeepsTheAppAndTheDisplays) {
    fake().script("reply 30 00 01000000 05000000");
    window->close();
    run_until([&] { return !dialogs.empty(); });
    ASSERT_EQ(dialogs.size(), 1u);
    QObject* shown = nullptr;
    for (QObject* d : window->findChildren<QObject*>("kDialog"))
        if (d->property("dialogId").toInt() == dialogs[0].id) shown = d;
    ASSERT_NE(shown, nullptr);
    QMetaObject::invokeMethod(shown, "close");  // as Escape, or a press outside, closes it
    run_until([&] { return !nvx::UI::instance().isDialogOpen(dialogs[0].id); });
    EXPECT_FALSE(nvx::UI::instance().isDialogOpen(dialogs[0].id));
    EXPECT_FALSE(destroyed);
    EXPECT_FALSE(called(kRemoveAll));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(ClosingApp, TheCloseDialogAndANoticeAreDrawnOverTheSplash) {
    fake().script("reply 30 00 01000000 05000000");
    nvx::UI::instance().presentError(QString("Exception: ") + QString(420, 'e'));
    window->close();
    run_until([&] { return !dialogs.empty(); });
    ASSERT_EQ(dialogs.size(), 1u);
    QObject* bar = window->findChild<QObject*>("noticeBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->property("visible").toBool());
    QObject* text = window->findChild<QObject*>("noticeText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("text").toString().size(), 403);
    // Let the dialog's opening transition finish, then keep a picture of it.
    QTimer settle;
    settle.setSingleShot(true);
    settle.start(400);
    run_until([&] { return !settle.isActive(); });
    QImage image = window->grabWindow();
    ASSERT_FALSE(image.isNull());
    std::filesystem::create_directories(NV_SCREENSHOT_DIR);
    EXPECT_TRUE(image.save(QString(NV_SCREENSHOT_DIR) + "/nuvik_xr_close_dialog_offscreen.png"));
    nvx::UI::instance().dialogButton(dialogs[0].id, false);
    run_until([&] { return destroyed; });
}

TEST_F(ClosingApp, TheProgressOverlayShowsUntilItsControllerClosesIt) {
    auto controller = nvx::UI::instance().showProgressIndicator();
    run_until([] { return window->findChild<QObject*>("progressOverlay") != nullptr; });
    QObject* overlay = window->findChild<QObject*>("progressOverlay");
    ASSERT_NE(overlay, nullptr);
    run_until([&] { return overlay->property("visible").toBool(); });
    EXPECT_TRUE(overlay->property("visible").toBool());
    EXPECT_FALSE(controller.isClosed());
    controller.close();
    EXPECT_TRUE(controller.isClosed());
    controller.close();  // a second close is harmless
    QPointer<QObject> gone(overlay);
    run_until([&] { return !gone || !gone->property("visible").toBool(); });
    EXPECT_TRUE(!gone || !gone->property("visible").toBool());
}

TEST_F(ClosingApp, WhenTheDisplaysCannotBeListedClosingStillEndsTheApp) {
    fake().script("reply 30 01 04000000 6e6f7065");  // an error: "nope"
    window->close();
    run_until([&] { return destroyed; });
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(dialogs.empty());
}

TEST_F(ClosingApp, WhenRemovingTheDisplaysFailsYesStillEndsTheAppAndSaysSoInTheLog) {
    fake().script("reply 30 00 01000000 05000000\nreply 32 01 04000000 6e6f7065");
    window->close();
    run_until([&] { return !dialogs.empty(); });
    ASSERT_EQ(dialogs.size(), 1u);
    nvx::UI::instance().dialogButton(dialogs[0].id, true);
    run_until([&] { return destroyed; });
    EXPECT_TRUE(called(kRemoveAll));
    EXPECT_TRUE(destroyed) << "the user said Yes to closing";
    std::ifstream in(env->root() / "home" / "Documents" / "nuvikxr.log");
    std::stringstream log;
    log << in.rdbuf();
    // The removal entry has no error of its own: the error reply is reported as unexpected.
    EXPECT_NE(log.str().find("Failed to remove all virtual displays: Unexpected error reply"),
              std::string::npos)
        << log.str();
    EXPECT_NE(log.str().find("Closing without removing the virtual displays"), std::string::npos)
        << log.str();
}

TEST_F(ClosingApp, TheViewsReachTheDeviceAndVirtualDisplayServices) {
    QQmlComponent component(engine);
    component.setData(
        "import QtQml\nimport NuvikXR.Services\n"
        "QtObject { property int sizes: VirtualDisplayModel.resolutions.length;"
        " property bool devices: DeviceModel.arDevices.length === 0 && !DeviceModel.selectedDevice }",
        QUrl());
    std::unique_ptr<QObject> probe(component.create());
    ASSERT_NE(probe, nullptr) << component.errorString().toStdString();
    EXPECT_EQ(probe->property("sizes").toInt(), 22);
    EXPECT_TRUE(probe->property("devices").toBool());
}

}  // namespace
