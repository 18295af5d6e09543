// The renderer's global hotkeys on a real display (Xvfb): while another window has the focus,
// keys and buttons injected with XTest bring the pointer and the focus back to the renderer and
// send the UI app its request, and the renderer still ends cleanly, hook thread and all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/local_socket.hpp"
#include "common_qov/common_monitor_handler.hpp"
#include "common_qov/data/cli_args.hpp"
#include "common_qov/storage_manager.hpp"
#include "jsonio/jsonio.hpp"
#include "program.hpp"
#include "skydeck/input/hotkey.hpp"
#include "tapix/tapix.hpp"
#include "testsupport/temp_env.hpp"
#include "testsupport/x_server.hpp"

// Xlib's macros would hide the library's event names.
namespace tev {
using KeyDown = tapix::KeyPress;
using KeyUp = tapix::KeyRelease;
using ButtonDown = tapix::ButtonPress;
using ButtonUp = tapix::ButtonRelease;
}  // namespace tev

#include <X11/Xlib.h>

namespace {

using skydeck::testing::Program;
using namespace std::chrono_literals;
using skydeck::hotkey::HotkeyAction;
using tapix::NamedKey;

template <class F>
bool eventually(F&& done) {
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

std::pair<int, int> pointer(Display* display) {
    Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &wx, &wy, &mask);
    return {x, y};
}

Window focused(Display* display) {
    Window window = 0;
    int revert = 0;
    XGetInputFocus(display, &window, &revert);
    return window;
}

TEST(HotkeysOnXvfb, BackToTheRendererAndBringTheAppWhileAnotherWindowHasTheFocus) {
    testsupport::TempEnv env;
    testsupport::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    auto monitors = common_qov::all_monitors();
    ASSERT_EQ(monitors.size(), 1u);

    // The fourth mouse button asks the UI app to come to this display.
    auto bindings = skydeck::input::default_global_hotkeys();
    bindings.mouse_shortcuts[HotkeyAction::BringAppToCurrentDisplay] = base::HookButton{base::HookButton::Kind::Unknown, 1};
    std::filesystem::create_directories(common_qov::storage_dir());
    std::ofstream(common_qov::storage_file_path("global_keybindings")) << jsonio::to_json_pretty(bindings);

    auto name = base::LocalSocketName::resolve("nuvikxr.sock");
    ASSERT_TRUE(name);
    auto listener = base::LocalSocketListener::bind(*name);
    ASSERT_TRUE(listener) << listener.error().message;
    ASSERT_TRUE(listener->set_nonblocking(true));

    common_qov::CliArgs cli;
    cli.monitor = monitors[0];
    Program p({"--json", jsonio::to_json(cli), "--use-vulkan", "true"}, env.root());
    base::Result<base::LocalSocketStream, base::SocketError> server = base::make_unexpected(base::SocketError{});
    ASSERT_TRUE(eventually([&] { return static_cast<bool>(server = listener->accept()); })) << p.read_until("never");
    ASSERT_TRUE(server->set_nonblocking(true));
    ASSERT_NE(p.read_until("Setting borderless").find("Setting borderless"), std::string::npos);

    // Another window takes the focus; the pointer goes to its corner.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XAutoRepeatOff(display);
    Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 300, 200, 0, 0, 0);
    XSelectInput(display, other, StructureNotifyMask);
    XMapRaised(display, other);
    XEvent event;
    do XWindowEvent(display, other, StructureNotifyMask, &event);
    while (event.type != MapNotify);
    XSetInputFocus(display, other, RevertToParent, CurrentTime);
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 10, 10);
    XSync(display, False);
    ASSERT_EQ(focused(display), other);

    ASSERT_TRUE(tapix::simulate(tev::KeyDown{NamedKey::MetaLeft}));
    ASSERT_TRUE(tapix::simulate(tev::KeyDown{NamedKey::KeyE}));
    ASSERT_TRUE(tapix::simulate(tev::KeyUp{NamedKey::KeyE}));
    ASSERT_TRUE(tapix::simulate(tev::KeyUp{NamedKey::MetaLeft}));
    EXPECT_NE(p.read_until("Hotkey: Back to AR space\n").find("Hotkey: Back to AR space\n"), std::string::npos);
    // The pointer in the middle of the renderer's full-screen window, which has the focus.
    EXPECT_TRUE(eventually([&] { return pointer(display) == std::pair{960, 540}; }))
        << pointer(display).first << "," << pointer(display).second;
    EXPECT_TRUE(eventually([&] { return focused(display) != other; }));

    ASSERT_TRUE(tapix::simulate(tev::ButtonDown{{base::HookButton::Kind::Unknown, 1}}));
    ASSERT_TRUE(tapix::simulate(tev::ButtonUp{{base::HookButton::Kind::Unknown, 1}}));
    EXPECT_NE(p.read_until("Hotkey: Bring app to current display\n").find("Hotkey: Bring app to current display\n"),
              std::string::npos);
    std::string received;
    EXPECT_TRUE(eventually([&] {
        std::array<char, 256> buffer{};
        if (auto got = server->read(std::span<char>(buffer)); got && *got > 0) received.append(buffer.data(), *got);
        return received.find(R"("BringAppToCurrentDisplay")") != std::string::npos;
    })) << received;
    XCloseDisplay(display);

    ASSERT_TRUE(server->write_all(R"("Exit")"));
    EXPECT_EQ(p.wait(), 0) << "the hook thread does not hold the renderer up";
    // No key press reaches the output.
    const std::string& out = p.read_until("never");
    for (const char* word : {"KeyE", "SuperLeft", "MetaLeft", "Unknown key"})
        EXPECT_EQ(out.find(word), std::string::npos) << word;
}

}  // namespace
