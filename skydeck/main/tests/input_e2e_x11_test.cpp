// The renderer's input on a real display (Xvfb), keys and buttons injected with XTest: while
// another window has the focus, the global hotkeys bring the pointer and the focus back to the
// renderer and send the UI app its request; with the focus, the window's own keys move the
// camera through an environment; and the renderer still ends cleanly, hook thread and all.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/local_socket.hpp"
#include "common_qov/storage_manager.hpp"
#include "engine/testing/gltf_fixture.hpp"
#include "jsonio/jsonio.hpp"
#include "program.hpp"
#include "skydeck/data/immersive_scene.hpp"
#include "skydeck/input/hotkey.hpp"
#include "skydeck/input/input_controller.hpp"
#include "skydeck/testing/renderer_on_x.hpp"
#include "tapix/event_aliases.hpp"
#include "tapix/tapix.hpp"
#include "testsupport/root_shot.hpp"
#include "testsupport/x_server.hpp"

#include <X11/Xlib.h>

namespace {

using skydeck::testing::RendererProgram;
using namespace std::chrono_literals;
using skydeck::hotkey::HotkeyAction;
using tapix::NamedKey;

// Polls `done` for up to a minute: a loaded machine starts and draws slowly.
template <class F>
bool eventually(F&& done) {
    for (const auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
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

// The screen as a binary PPM taken with `import`.
struct Shot : testsupport::RootShot {
    // The mean column of the green pixels, and how many there are.
    std::pair<double, int> green() const {
        double sum = 0;
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                auto i = static_cast<std::size_t>(y * width + x) * 3;
                if (rgb[i + 1] > rgb[i] + 40 && rgb[i + 1] > rgb[i + 2] + 40) {
                    sum += x;
                    ++n;
                }
            }
        return {n > 0 ? sum / n : -1.0, n};
    }
};

Shot take_shot(const testsupport::XServer& x, const std::filesystem::path& file) {
    return Shot{testsupport::take_root_shot(x, file)};
}

Window focused(Display* display) {
    Window window = 0;
    int revert = 0;
    XGetInputFocus(display, &window, &revert);
    return window;
}

using HotkeysOnXvfb = skydeck::testing::RendererOnX;
using SceneKeysOnXvfb = skydeck::testing::RendererOnX;

TEST_F(HotkeysOnXvfb, BackToTheRendererAndBringTheAppWhileAnotherWindowHasTheFocus) {
    // The fourth mouse button asks the UI app to come to this display.
    auto bindings = skydeck::input::default_global_hotkeys();
    bindings.mouse_shortcuts[HotkeyAction::BringAppToCurrentDisplay] =
        base::HookButton{base::HookButton::Kind::Unknown, 1};
    std::filesystem::create_directories(common_qov::storage_dir());
    std::ofstream(common_qov::storage_file_path("global_keybindings")) << jsonio::to_json_pretty(bindings);

    ASSERT_NO_FATAL_FAILURE(listen());
    RendererProgram p = start(for_the_monitor());
    base::Result<base::LocalSocketStream, base::SocketError> server =
        base::make_unexpected(base::SocketError{});
    ASSERT_TRUE(eventually([&] { return static_cast<bool>(server = listener->accept()); }))
        << p.read_until("never");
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

    ASSERT_TRUE(tapix::simulate(tapix::ev::KeyDown{NamedKey::MetaLeft}));
    ASSERT_TRUE(tapix::simulate(tapix::ev::KeyDown{NamedKey::KeyE}));
    ASSERT_TRUE(tapix::simulate(tapix::ev::KeyUp{NamedKey::KeyE}));
    ASSERT_TRUE(tapix::simulate(tapix::ev::KeyUp{NamedKey::MetaLeft}));
    EXPECT_NE(p.read_until("Hotkey: Back to AR space\n").find("Hotkey: Back to AR space\n"),
              std::string::npos);
    // The pointer in the middle of the renderer's full-screen window, which has the focus.
    EXPECT_TRUE(eventually([&] {
        return pointer(display) == std::pair{960, 540};
    })) << pointer(display).first
        << "," << pointer(display).second;
    EXPECT_TRUE(eventually([&] { return focused(display) != other; }));

    ASSERT_TRUE(tapix::simulate(tapix::ev::ButtonDown{{base::HookButton::Kind::Unknown, 1}}));
    ASSERT_TRUE(tapix::simulate(tapix::ev::ButtonUp{{base::HookButton::Kind::Unknown, 1}}));
    EXPECT_NE(
        p.read_until("Hotkey: Bring app to current display\n").find("Hotkey: Bring app to current display\n"),
        std::string::npos);
    std::string received;
    EXPECT_TRUE(eventually([&] {
        std::array<char, 256> buffer{};
        if (auto got = server->read(std::span<char>(buffer)); got && *got > 0)
            received.append(buffer.data(), *got);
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

// A menu header under the pointer: its blue much brighter.
bool hovered(const testsupport::RootShot& shot, int row) {
    return shot.at(220, row + 5).b > 170;
}

// A hotkey pressed while the pointer is over the menu belongs to the menu: it is dropped, and
// nothing fires once the pointer leaves. Off the menu the same keys answer at once.
TEST_F(HotkeysOnXvfb, AHotkeyPressedOverTheMenuNeverFiresLater) {
    // Recenter on the fourth mouse button: its line tells that every record before it was taken.
    auto bindings = skydeck::input::default_global_hotkeys();
    bindings.mouse_shortcuts[HotkeyAction::Recenter] = base::HookButton{base::HookButton::Kind::Unknown, 1};
    std::filesystem::create_directories(common_qov::storage_dir());
    std::ofstream(common_qov::storage_file_path("global_keybindings")) << jsonio::to_json_pretty(bindings);

    RendererProgram p = start(for_the_monitor());
    ASSERT_NE(p.read_until("Setting borderless").find("Setting borderless"), std::string::npos)
        << p.read_until("never");
    std::vector<int> rows;
    ASSERT_TRUE(eventually([&] {
        const Shot shot = take_shot(x, env.root() / "menu.ppm");
        return (rows = skydeck::testing::menu_header_rows(shot, {50, 50})).size() >= 2;  // its default corner
    })) << "no menu drawn";
    // The pointer over a header, until the menu shows it there.
    const auto hover = [&](int row) {
        return tapix::simulate(tapix::MouseMove{220.0, row + 5.0}) &&
               eventually([&] { return hovered(take_shot(x, env.root() / "menu.ppm"), row); });
    };
    const auto super_e = [] {
        for (const tapix::InputEventKind& key : std::vector<tapix::InputEventKind>{
                 tapix::ev::KeyDown{NamedKey::MetaLeft}, tapix::ev::KeyDown{NamedKey::KeyE},
                 tapix::ev::KeyUp{NamedKey::KeyE}, tapix::ev::KeyUp{NamedKey::MetaLeft}})
            if (!tapix::simulate(key)) return false;
        return true;
    };

    // Over the menu: super and E. The pointer stays on the menu, going to the next header and
    // back, until the renderer has drawn what came after the keys.
    ASSERT_TRUE(hover(rows[0])) << "the menu never showed the pointer over it";
    ASSERT_TRUE(super_e());
    ASSERT_TRUE(hover(rows[1]));
    ASSERT_TRUE(hover(rows[0]));

    // Away from the menu, once it no longer shows the pointer over it: the marker's line comes,
    // and nothing before it.
    ASSERT_TRUE(tapix::simulate(tapix::MouseMove{1000.0, 600.0}));
    ASSERT_TRUE(eventually([&] { return !hovered(take_shot(x, env.root() / "menu.ppm"), rows[0]); }));
    ASSERT_TRUE(tapix::simulate(tapix::ev::ButtonDown{{base::HookButton::Kind::Unknown, 1}}));
    ASSERT_TRUE(tapix::simulate(tapix::ev::ButtonUp{{base::HookButton::Kind::Unknown, 1}}));
    ASSERT_NE(p.read_until("Hotkey: Recenter\n").find("Hotkey: Recenter\n"), std::string::npos) << p.output();
    EXPECT_EQ(p.output().find("Hotkey: Back to AR space"), std::string::npos) << p.output();

    // Off the menu the keys fire at once, once.
    ASSERT_TRUE(super_e());
    const std::string& out = p.read_until("Hotkey: Back to AR space\n");
    const auto first = out.find("Hotkey: Back to AR space\n");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_LT(out.find("Hotkey: Recenter\n"), first);
    EXPECT_EQ(out.find("Hotkey: Back to AR space", first + 1), std::string::npos) << out;
}

// A green 2×2 square (the engine tests' environment) straight ahead of the camera; once the
// renderer has the focus, holding D walks the camera to the right, so the square moves left.
TEST_F(SceneKeysOnXvfb, HoldingAKeyWalksTheCameraThroughTheEnvironment) {
    const auto room = env.root() / "room.gltf";
    std::ofstream(room) << engine::test::square_gltf();
    // The file's node stands at (1, 2, 3) turned a quarter about Y; the root undoes both and
    // brings the square to (0, 0, 2), facing the camera and in front of the monitor's screen.
    common_qov::Transform place;
    place.translation = {3, -2, 1};
    place.rotation = {0, -0.7071068f, 0, 0.7071068f};
    std::filesystem::create_directories(common_qov::storage_dir());
    std::ofstream(common_qov::storage_file_path("immersive_scene"))
        << jsonio::to_json_pretty(skydeck::data::ImmersiveScene{{"Room", place}});
    // At the default 5 m/s the square leaves the view within half a second, sooner than a loaded
    // machine takes a screenshot; at 0.25 m/s it takes seven.
    skydeck::data::InputController keys = skydeck::input::default_input_controller();
    keys.walk_speed = 0.25f;
    std::ofstream(common_qov::storage_file_path("ar_space_keybindings")) << jsonio::to_json_pretty(keys);

    records::CliArgs cli = for_the_monitor();
    cli.immersive_assets = {{"Room", room.string()}};
    RendererProgram p = start(cli);
    ASSERT_NE(p.read_until("Setting borderless").find("Setting borderless"), std::string::npos)
        << p.read_until("never");

    // Drawn in the middle once the window fills the screen.
    Shot before;
    ASSERT_TRUE(eventually([&] {
        before = take_shot(x, env.root() / "before.ppm");
        return before.green().second > 1000 && std::abs(before.green().first - 960.0) < 20.0;
    })) << "the square's middle is at x = "
        << before.green().first;

    // The hotkey gives the renderer the focus; then D is held for a moment.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XAutoRepeatOff(display);
    XSync(display, False);
    ASSERT_TRUE(tapix::simulate(tapix::ev::KeyDown{NamedKey::MetaLeft}));
    ASSERT_TRUE(tapix::simulate(tapix::ev::KeyDown{NamedKey::KeyE}));
    ASSERT_TRUE(tapix::simulate(tapix::ev::KeyUp{NamedKey::KeyE}));
    ASSERT_TRUE(tapix::simulate(tapix::ev::KeyUp{NamedKey::MetaLeft}));
    p.read_until("Hotkey: Back to AR space\n");
    ASSERT_TRUE(eventually([&] { return focused(display) != PointerRoot && focused(display) != None; }));
    // Held until the square has moved, however slowly the frames come.
    ASSERT_TRUE(tapix::simulate(tapix::ev::KeyDown{NamedKey::KeyD}));
    Shot after;
    const bool walked = eventually([&] {
        after = take_shot(x, env.root() / "after.ppm");
        return after.green().second > 0 && after.green().first < 860.0;
    });
    ASSERT_TRUE(tapix::simulate(tapix::ev::KeyUp{NamedKey::KeyD}));
    XCloseDisplay(display);
    EXPECT_TRUE(walked) << "the square's middle is at x = " << after.green().first;
}

}  // namespace
