// The capture-target picker of the real library, through the app's side of the bridge, on a
// private Xorg with openbox: while it waits the pointer is grabbed; a click on a window gives that
// window as the capture library lists it (so the renderer finds it); Escape and a click on the
// root window give none.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "real_lib.hpp"
#include "testsupport/randr_state.hpp"
#include "testsupport/x_server.hpp"
#include "vidra/targets.hpp"

// Xlib last: its macros (None, Bool) would break the headers above.
#include <X11/Xlib.h>

namespace {

using namespace nuvikcore_test;
using testsupport::output_of;
using namespace std::chrono_literals;

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    bool met = false;
    while (!(met = done()) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
    return met;
}

// True once another client holds the pointer: the picker is waiting for the click.
bool pointer_held_elsewhere(Display* display) {
    const int status = XGrabPointer(display, DefaultRootWindow(display), False, ButtonPressMask,
                                    GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    if (status == GrabSuccess) XUngrabPointer(display, CurrentTime);
    XSync(display, False);
    return status == AlreadyGrabbed;
}

// A program started on the test's display; ended by its id.
struct Background {
    pid_t pid = -1;
    Background(const testsupport::XServer& x, const std::string& command) {
        const std::string text = output_of(x, command + " >/dev/null 2>&1 & echo $!");
        pid = static_cast<pid_t>(std::stol(text));
    }
    ~Background() {
        if (pid > 0) ::kill(pid, SIGKILL);
    }
};

TEST_F(RealLib, ThePickerGivesTheClickedWindowAndNoneForEscapeOrTheRootWindow) {
    testsupport::XServer x({testsupport::XServer::Kind::XorgDummy, 1920, 1080, true});
    ASSERT_TRUE(x.ok()) << x.error();
    // The window first, then openbox, which frames the windows it finds: a window that maps
    // while openbox is still starting can be left unmanaged.
    Background window(x, "xmessage -title 'Pick me' -geometry 640x360+400+300 'a window to capture'");
    std::string client;
    ASSERT_TRUE(wait_for([&] {
        client = output_of(x, "xdotool search --onlyvisible --name '^Pick me$' 2>/dev/null");
        client = client.substr(0, client.find('\n'));
        return !client.empty();
    }));
    Background wm(x, "openbox --sm-disable");
    const auto client_id = static_cast<std::uint32_t>(std::stoul(client));
    // Framed by openbox: the click lands on the frame, the answer is the client inside.
    ASSERT_TRUE(wait_for([&] {
        return output_of(x, "xprop -id " + client + " WM_STATE").find("Normal") != std::string::npos;
    }));
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);

    auto vidra = wait(VidraService::newInstance(api()));
    auto pick = [&](const std::string& action) {
        auto answer = vidra.showTargetPicker();
        EXPECT_TRUE(wait_for([&] { return pointer_held_elsewhere(display); }))
            << "the picker grabbed nothing";
        EXPECT_EQ(x.run(action), 0);
        return wait(answer);
    };

    auto picked = pick("xdotool mousemove --window " + client + " 100 80 click 1");
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->id, client_id);
    EXPECT_EQ(picked->title, "Pick me");
    EXPECT_TRUE(picked->isWindow);
    ASSERT_TRUE(picked->size.has_value());
    ASSERT_TRUE(picked->position.has_value());
    // Where the client's pixels are on the desktop, as xwininfo tells it.
    const std::string info = output_of(x, "xwininfo -id " + client);
    EXPECT_NE(info.find("Absolute upper-left X:  " + std::to_string(picked->position->first) + "\n"),
              std::string::npos)
        << info;
    EXPECT_NE(info.find("Absolute upper-left Y:  " + std::to_string(picked->position->second) + "\n"),
              std::string::npos)
        << info;
    EXPECT_NE(info.find("Width: " + std::to_string(picked->size->first) + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: " + std::to_string(picked->size->second) + "\n"), std::string::npos) << info;
    // The renderer finds it by that id among the capture library's targets.
    auto targets = vidra::list_targets();
    EXPECT_TRUE(std::any_of(targets.begin(), targets.end(), [&](const vidra::CaptureTarget& t) {
        return t.kind == vidra::TargetKind::Window && t.id == picked->id && t.title == "Pick me";
    }));
    wait(vidra.disposeTarget(picked->id));

    EXPECT_FALSE(pick("xdotool mousemove --window " + client + " 100 80 key Escape").has_value());
    EXPECT_FALSE(pick("xdotool mousemove 1900 40 click 1").has_value());  // the root window
    // After each answer the pointer is free again.
    EXPECT_FALSE(pointer_held_elsewhere(display));
    XCloseDisplay(display);
}

}  // namespace
