// The window as a person sees it: the app under Xvfb with the xcb platform, captured to PNGs
// (the offscreen platform drops Material's shadows and raised backgrounds).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>  // environ, with _GNU_SOURCE as g++ defines it

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "testsupport/build_tree.hpp"
#include "testsupport/temp_env.hpp"
#include "testsupport/x_server.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
    return done();
}

// A helper program started on the test's display in the background; ended by its id.
pid_t start_background(const testsupport::XServer& x, const std::string& command, const fs::path& pid_file) {
    if (x.run(command + " >/dev/null 2>&1 & echo $! > '" + pid_file.string() + "'") != 0) return -1;
    return static_cast<pid_t>(std::stol(read(pid_file)));
}

struct App {
    pid_t pid = -1;
    fs::path err, log;

    App(const fs::path& root, const std::vector<std::string>& extra) : err(root / "stderr.txt") {
        log = root / "home" / "Documents" / "nuvikxr.log";
        std::vector<std::string> vars;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            if (entry.rfind("NUVIKCORE_", 0) == 0 || entry.rfind("QT_QPA_PLATFORM=", 0) == 0) continue;
            vars.push_back(entry);
        }
        vars.push_back("QT_QPA_PLATFORM=xcb");
        vars.push_back("NUVIKCORE_LIB_DIR=" + std::string(NV_BIN_DIR) + "/fake");
        for (const auto& e : extra) vars.push_back(e);
        std::vector<char*> envp;
        envp.reserve(vars.size() + 1);
        for (auto& v : vars) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string program = std::string(NV_BIN_DIR) + "/nuvik_xr";
        std::vector<char*> argv{program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~App() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    bool shown() {
        return wait_for([&] { return read(log).find("Window shown") != std::string::npos; }, 30s);
    }
    // The exit status once it has ended, -1 while it runs.
    int exited(std::chrono::milliseconds timeout) {
        int status = 0;
        bool reaped = false;
        bool done = wait_for(
            [&] { return reaped = reaped || (pid > 0 && waitpid(pid, &status, WNOHANG) == pid); }, timeout);
        if (!done) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

fs::path screenshot(const char* name) {
    fs::create_directories(NV_SCREENSHOT_DIR);
    fs::path png = fs::path(NV_SCREENSHOT_DIR) / name;
    fs::remove(png);
    return png;
}

TEST(AppScreenshot, TheSplashInTheAppFrameUnderXvfbWithATrayHost) {
    testsupport::TempEnv env;
    testsupport::XServer x({testsupport::XServer::Kind::Xvfb, 1280, 800, true});
    ASSERT_TRUE(x.ok()) << x.error();
    // A tray host, so the app has a tray to put its icon in.
    pid_t trayer = start_background(
        x, "trayer --edge top --align right --widthtype pixel --width 64 --height 28 --transparent false",
        env.root() / "trayer.pid");
    ASSERT_GT(trayer, 0);
    ASSERT_TRUE(wait_for([&] { return x.run("xdotool search --class trayer >/dev/null 2>&1") == 0; }, 10s));
    std::this_thread::sleep_for(300ms);  // its window is up; it claims the tray selection with it

    App app(env.root(), {});
    ASSERT_GT(app.pid, 0);
    bool shown = app.shown();
    std::this_thread::sleep_for(1500ms);  // the first frames settle
    fs::path png = screenshot("nuvik_xr_splash.png");
    // On a loaded machine the first frame can come later: capture again until it is there.
    int captured = -1;
    wait_for(
        [&] {
            captured = shown ? x.run("import -window root '" + png.string() + "'") : -1;
            return captured != 0 || fs::file_size(png) > 10000u;
        },
        10s);
    ASSERT_TRUE(shown) << read(app.err);
    EXPECT_NE(read(app.log).find("Tray icon set"), std::string::npos) << read(app.log);
    ASSERT_EQ(captured, 0);
    EXPECT_GT(fs::file_size(png), 10000u);  // a picture, not a blank screen

    // A right press on the tray icon (top right) brings the window to the middle of the
    // display under the cursor: 1024 x 720 on 1280 x 800.
    fs::path geometry = env.root() / "geometry.txt";
    ASSERT_EQ(x.run("xdotool mousemove 1266 14 click 3"), 0);
    bool placed = wait_for(
        [&] {
            x.run("xdotool search --onlyvisible --name '^NuvikXR$' getwindowgeometry > '" +
                  geometry.string() + "' 2>/dev/null");
            return read(geometry).find("Position: 128,40") != std::string::npos;
        },
        10s);
    kill(trayer, SIGKILL);
    EXPECT_TRUE(placed) << read(geometry) << read(app.log);
    EXPECT_NE(read(app.log).find("Cursor Screen Point: (1266, 14)"), std::string::npos) << read(app.log);
    EXPECT_NE(read(app.log).find("contains cursor: true"), std::string::npos) << read(app.log);
}

// The user's close request through a window manager: with virtual displays the app asks
// first and stays; without them it ends.
TEST(AppScreenshot, ClosingThroughTheWindowManager) {
    for (bool with_displays : {true, false}) {
        testsupport::TempEnv env;
        testsupport::XServer x({testsupport::XServer::Kind::Xvfb, 1280, 800, true});
        ASSERT_TRUE(x.ok()) << x.error();
        pid_t wm = start_background(x, "openbox", env.root() / "openbox.pid");
        ASSERT_GT(wm, 0);
        std::ofstream(env.root() / "script.txt") << (with_displays ? "reply 30 00 01000000 05000000\n" : "");
        App app(env.root(), {"NUVIKCORE_FAKE_SCRIPT=" + (env.root() / "script.txt").string()});
        ASSERT_GT(app.pid, 0);
        bool shown = app.shown();
        // The window manager's shortcut goes to the window it has made active.
        bool active =
            shown && wait_for(
                         [&] {
                             return x.run(
                                        "test \"$(xdotool getactivewindow getwindowname 2>/dev/null)\" = "
                                        "NuvikXR") == 0;
                         },
                         60s);
        // Openbox can make the window active before a press of its shortcut reaches it: seen on a
        // loaded machine without a UTF-8 locale, also after openbox has named its check window, and
        // a second press then closes the app at once. So a press that changed nothing is pressed
        // again, as a person would; without displays the app ends at the first press that arrives.
        int pressed = active ? x.run("xdotool key alt+F4") : -1;
        // With displays the app asks: one more press while it asks is the same request, and the
        // screenshot then shows the question even when the first press was lost.
        int status = app.exited(with_displays ? 1500ms : 5000ms);
        for (int again = 0; pressed == 0 && status == -1 && again < (with_displays ? 1 : 11); ++again) {
            pressed = x.run("xdotool key alt+F4");
            status = app.exited(with_displays ? 1500ms : 5000ms);
        }
        if (with_displays) {
            fs::path png = screenshot("nuvik_xr_close_dialog.png");
            EXPECT_EQ(x.run("import -window root '" + png.string() + "'"), 0);
        }
        kill(wm, SIGKILL);
        ASSERT_TRUE(shown) << read(app.err);
        ASSERT_TRUE(active) << "openbox never made the window active";
        ASSERT_EQ(pressed, 0);
        if (with_displays)
            EXPECT_EQ(status, -1) << "the app must ask before it ends";
        else
            EXPECT_EQ(status, 0) << read(app.err) << read(app.log);
    }
}

}  // namespace
