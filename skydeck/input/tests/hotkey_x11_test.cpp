// Global hotkeys through the real hooks, on an X server of the test's own: keys and buttons
// injected with XTest while another window has the focus are recognised, and still reach that
// window.
#include "skydeck/input/hotkey.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/out.hpp"
#include "engine/engine.hpp"
#include "tapix/event_aliases.hpp"
#include "testsupport/temp_env.hpp"
#include "testsupport/x_server.hpp"

namespace {

// What the app wrote, gathered before Xlib's headers (which take the name ClientMessage).
struct Recorded {
    std::vector<skydeck::hotkey::HotkeyAction> hotkeys;
    std::vector<records::ClientMessage::Kind> sent;
};
void record(engine::MessageReader<skydeck::input::HotKeyEvent> hotkeys,
            engine::MessageReader<records::ClientMessage> sent, engine::ResMut<Recorded> recorded) {
    for (const auto& h : hotkeys.read()) recorded->hotkeys.push_back(h.action);
    for (const auto& m : sent.read()) recorded->sent.push_back(m.kind);
}
constexpr auto kBringApp = records::ClientMessage::Kind::BringAppToCurrentDisplay;

}  // namespace

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace skydeck;
using namespace skydeck::input;
using namespace std::chrono_literals;
using hotkey::HotkeyAction;
using tapix::NamedKey;

struct HotkeysOnX : ::testing::Test {
    explicit HotkeysOnX(testsupport::XServer::Options server = {.width = 800, .height = 600})
        : xvfb(server) {}
    testsupport::XServer xvfb;
    testsupport::TempEnv env;
    base::out::CaptureLines lines;
    Display* display = nullptr;
    Window other = 0;
    std::unique_ptr<engine::App> app;

    void SetUp() override {
        ASSERT_TRUE(xvfb.ok()) << xvfb.error();
        for (int i = 0; i < 500 && display == nullptr; ++i) {
            display = XOpenDisplay(nullptr);
            if (display == nullptr) std::this_thread::sleep_for(10ms);
        }
        ASSERT_NE(display, nullptr);
        XAutoRepeatOff(display);  // a slow machine must not see repeats of a held key
        other = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 400, 300, 0, 0, 0);
        XSelectInput(display, other, StructureNotifyMask | KeyPressMask | KeyReleaseMask);
        XMapWindow(display, other);
        XEvent event;
        do XWindowEvent(display, other, StructureNotifyMask, &event);
        while (event.type != MapNotify);
        XSetInputFocus(display, other, RevertToParent, CurrentTime);
        XSync(display, False);
        before_the_hooks();
        if (HasFatalFailure()) return;

        app = std::make_unique<engine::App>();
        app->insert_resource(engine::ManualClock{16ms, {}});
        engine::DefaultPlugins defaults;
        defaults.window.primary_window = std::nullopt;
        app->add_plugins(std::move(defaults));
        app->insert_resource(Recorded{});
        app->add_plugins(HotkeyPlugin{});
        app->add_systems(engine::PostUpdate, record);
        app->update();  // start-up: the hook thread starts
        for (int i = 0; i < 500 && !tapix::is_listening(); ++i) std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(tapix::is_listening());
    }
    // What the server needs before the hook thread starts.
    virtual void before_the_hooks() {}
    void TearDown() override {
        app.reset();  // stops and joins the hook thread
        if (display != nullptr) XCloseDisplay(display);
    }

    Recorded& recorded() { return app->world().resource<Recorded>(); }
    // Frames until `done` holds, a few seconds at most.
    template <class Pred>
    bool frames_until(Pred done) {
        for (int i = 0; i < 1000; ++i) {
            app->update();
            if (done()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    // Key presses that reached the focused window.
    int key_presses_seen() {
        int n = 0;
        XSync(display, False);
        XEvent event;
        while (XCheckWindowEvent(display, other, KeyPressMask | KeyReleaseMask, &event))
            n += event.type == KeyPress;
        return n;
    }
};

TEST_F(HotkeysOnX, ACombinationPressedInAnotherWindowIsRecognised) {
    ASSERT_TRUE(tapix::simulate(tapix::ev::KeyDown{NamedKey::MetaLeft}));
    ASSERT_TRUE(tapix::simulate(tapix::ev::KeyDown{NamedKey::KeyE}));
    ASSERT_TRUE(tapix::simulate(tapix::ev::KeyUp{NamedKey::KeyE}));
    ASSERT_TRUE(tapix::simulate(tapix::ev::KeyUp{NamedKey::MetaLeft}));
    ASSERT_TRUE(frames_until([&] { return !recorded().hotkeys.empty(); }));
    EXPECT_EQ(recorded().hotkeys, std::vector{HotkeyAction::BackToArSpace});
    EXPECT_TRUE(lines.contains("Hotkey: Back to AR space"));

    // The hooks took nothing away: the window with the focus got both presses, and kept the focus.
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(display, &focused, &revert);
    EXPECT_EQ(focused, other);
    int seen = 0;
    for (int i = 0; i < 1000 && seen < 2; ++i) {
        seen += key_presses_seen();
        if (seen < 2) std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(seen, 2);
}

// Super+E from the keyboard under each of Xorg's keyboard rules: the keys the server's map gives
// Super_L and e (under evdev 133 and 26, under the xfree86 rules 115 and 26).
struct Rules {
    const char* name;
    const char* command;
};
const Rules kRules[] = {
    {"evdev", "setxkbmap -rules evdev -model pc105 -layout us"},
    {"xfree86", "setxkbmap -rules base -model pc105 -layout us"},
};
void PrintTo(const Rules& rules, std::ostream* out) {
    *out << rules.name;
}

struct HotkeysUnderRules : HotkeysOnX, ::testing::WithParamInterface<Rules> {
    HotkeysUnderRules() : HotkeysOnX({.kind = testsupport::XServer::Kind::XorgDummy}) {}
    void before_the_hooks() override {
        ASSERT_EQ(xvfb.run(GetParam().command), 0);
        // A fresh connection: the test's own keeps the map it started with.
        Display* fresh = XOpenDisplay(nullptr);
        ASSERT_NE(fresh, nullptr);
        super = XKeysymToKeycode(fresh, XK_Super_L);
        e = XKeysymToKeycode(fresh, XK_e);
        XCloseDisplay(fresh);
        ASSERT_NE(super, 0u);
        ASSERT_NE(e, 0u);
    }
    unsigned super = 0, e = 0;
};

TEST_P(HotkeysUnderRules, SuperEFromTheKeyboardIsRecognised) {
    for (const auto& [code, down] : {std::pair{super, true}, {e, true}, {e, false}, {super, false}})
        XTestFakeKeyEvent(display, code, down, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(frames_until([&] { return !recorded().hotkeys.empty(); })) << "rules " << GetParam().name;
    EXPECT_EQ(recorded().hotkeys, std::vector{HotkeyAction::BackToArSpace});
    EXPECT_TRUE(lines.contains("Hotkey: Back to AR space"));
}

INSTANTIATE_TEST_SUITE_P(Rules, HotkeysUnderRules, ::testing::ValuesIn(kRules),
                         [](const auto& rules) { return std::string(rules.param.name); });

TEST_F(HotkeysOnX, AMouseShortcutAsksTheUiAppToMove) {
    app->world()
        .resource<GlobalHotKeysPersistent>()
        .get_mut()
        .mouse_shortcuts[HotkeyAction::BringAppToCurrentDisplay] =
        base::HookButton{base::HookButton::Kind::Unknown, 1};
    ASSERT_TRUE(tapix::simulate(tapix::ev::ButtonDown{{base::HookButton::Kind::Unknown, 1}}));
    ASSERT_TRUE(tapix::simulate(tapix::ev::ButtonUp{{base::HookButton::Kind::Unknown, 1}}));
    ASSERT_TRUE(frames_until([&] { return !recorded().sent.empty(); }));
    EXPECT_EQ(recorded().sent, std::vector{kBringApp});
    EXPECT_EQ(recorded().hotkeys, std::vector{HotkeyAction::BringAppToCurrentDisplay});
}

}  // namespace
