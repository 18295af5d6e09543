// The X11 back end against a display of the test's own (Xvfb, picked with -displayfd).
#include <gtest/gtest.h>

#include "tapix/event_aliases.hpp"
#include "tapix/tapix.hpp"
#include "testsupport/x_server.hpp"

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "base/out.hpp"

namespace tapix {
// Found where GoogleTest looks for it, beside the type: a parameter prints as its name.
void PrintTo(HookKind kind, std::ostream* out) {
    *out << (kind == HookKind::Keyboard ? "keyboard" : "mouse");
}
}  // namespace tapix

namespace {

using namespace std::chrono_literals;
using namespace tapix;
using B = HookButton::Kind;

template <class Pred>
bool wait_for(Pred pred, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Events the listener callback saw, mouse moves left out.
class Seen {
  public:
    HookCallback callback() {
        return [this](HookEvent event) {
            if (std::holds_alternative<MouseMove>(event.kind)) return;
            std::lock_guard lock(mutex_);
            events_.push_back(event);
        };
    }
    std::vector<HookEvent> wait_for_count(std::size_t count) {
        wait_for([&] {
            std::lock_guard lock(mutex_);
            return events_.size() >= count;
        });
        std::lock_guard lock(mutex_);
        return events_;
    }

  private:
    std::mutex mutex_;
    std::vector<HookEvent> events_;
};

class X11Backend : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb_.ok()) << "Xvfb did not start: " << xvfb_.error();
        ASSERT_TRUE(wait_for([&] { return (display_ = XOpenDisplay(nullptr)) != nullptr; }));
        XAutoRepeatOff(display_);  // a slow machine must not see repeats of a held key
        XSync(display_, False);
    }
    void TearDown() override {
        if (listener_.joinable()) {
            stop_listening();
            listener_.join();
        }
        if (display_ != nullptr) XCloseDisplay(display_);
    }

    Window make_window(int x, int y, unsigned width, unsigned height, const char* title = nullptr) {
        Window window =
            XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, width, height, 0, 0, 0);
        XSelectInput(display_, window,
                     StructureNotifyMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                         ButtonReleaseMask | PointerMotionMask);
        if (title != nullptr) XStoreName(display_, window, title);
        XMapWindow(display_, window);
        XEvent event;
        do XWindowEvent(display_, window, StructureNotifyMask, &event);
        while (event.type != MapNotify);
        return window;
    }

    void focus(Window window) {
        XSetInputFocus(display_, window, RevertToParent, CurrentTime);
        XSync(display_, False);
    }

    Window focused() {
        Window window = 0;
        int revert = 0;
        XGetInputFocus(display_, &window, &revert);
        return window;
    }

    std::pair<int, int> pointer() {
        Window root = 0;
        Window child = 0;
        int x = 0;
        int y = 0;
        int wx = 0;
        int wy = 0;
        unsigned mask = 0;
        XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &wx, &wy, &mask);
        return {x, y};
    }

    // The next input event of `window` (of those in `mask`), waiting at most a few seconds.
    std::optional<XEvent> next_input(Window window, long mask = KeyPressMask | KeyReleaseMask |
                                                                ButtonPressMask | ButtonReleaseMask |
                                                                PointerMotionMask) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        XEvent event;
        while (std::chrono::steady_clock::now() < deadline) {
            if (XCheckWindowEvent(display_, window, mask, &event)) return event;
            pollfd pfd{ConnectionNumber(display_), POLLIN, 0};
            poll(&pfd, 1, 20);
        }
        return std::nullopt;
    }

    // Nothing more arrives once the server has handled everything sent so far.
    bool no_more_input(Window window) {
        XSync(display_, False);
        XEvent event;
        return !XCheckWindowEvent(
            display_, window, KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask, &event);
    }

    void start_listening(Seen& seen, std::vector<HookKind> kinds) {
        listener_ = std::thread(
            [&seen, kinds = std::move(kinds), this] { result_ = listen(seen.callback(), kinds); });
        ASSERT_TRUE(wait_for([] { return is_listening(); }));
    }

    base::Result<void, HookListenError> stop_and_join() {
        EXPECT_TRUE(stop_listening());
        listener_.join();
        return result_;
    }

    testsupport::XServer xvfb_{{.width = 1280, .height = 800}};
    Display* display_ = nullptr;
    std::thread listener_;
    base::Result<void, HookListenError> result_;
};

TEST_F(X11Backend, ListenerSeesInjectedInputInOrderWhileAnotherWindowHasFocus) {
    const Window other = make_window(10, 10, 200, 100);
    focus(other);
    Seen seen;
    start_listening(seen, {HookKind::Mouse, HookKind::Keyboard});

    const std::vector<InputEventKind> injected = {
        ev::KeyDown{NamedKey::KeyA},     ev::KeyDown{NamedKey::ShiftLeft}, ev::KeyUp{NamedKey::ShiftLeft},
        ev::KeyUp{NamedKey::KeyA},       ev::ButtonDown{{B::Left, 0}},     ev::ButtonUp{{B::Left, 0}},
        ev::ButtonDown{{B::Unknown, 1}}, ev::ButtonUp{{B::Unknown, 1}},    Wheel{1, -2},
    };
    for (const auto& event : injected) ASSERT_TRUE(simulate(event));

    const std::vector<InputEventKind> expected = {
        ev::KeyDown{NamedKey::KeyA},
        ev::KeyDown{NamedKey::ShiftLeft},
        ev::KeyUp{NamedKey::ShiftLeft},
        ev::KeyUp{NamedKey::KeyA},
        ev::ButtonDown{{B::Left, 0}},
        ev::ButtonUp{{B::Left, 0}},
        ev::ButtonDown{{B::Unknown, 1}},
        ev::ButtonUp{{B::Unknown, 1}},
        Wheel{1, 0},
        Wheel{0, -1},
        Wheel{0, -1},
    };
    const auto events = seen.wait_for_count(expected.size());
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(events[i].kind, expected[i]) << "event " << i;
    EXPECT_EQ(events[0].platform_code, 38u);  // the X key code of KeyA
    EXPECT_EQ(events[0].position_code, 0x1Eu);

    EXPECT_EQ(focused(), other);
    ASSERT_TRUE(stop_and_join());
    EXPECT_FALSE(is_listening());
    EXPECT_FALSE(stop_listening());
}

TEST_F(X11Backend, ListenerOfKeysAloneSeesNoButtons) {
    Seen seen;
    start_listening(seen, {HookKind::Keyboard, HookKind::Keyboard});
    ASSERT_TRUE(simulate(ev::ButtonDown{{B::Left, 0}}));
    ASSERT_TRUE(simulate(ev::ButtonUp{{B::Left, 0}}));
    ASSERT_TRUE(simulate(ev::KeyDown{NamedKey::Escape}));
    ASSERT_TRUE(simulate(ev::KeyUp{NamedKey::Escape}));
    const auto events = seen.wait_for_count(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, InputEventKind{ev::KeyDown{NamedKey::Escape}});
    EXPECT_EQ(events[1].kind, InputEventKind{ev::KeyUp{NamedKey::Escape}});
    ASSERT_TRUE(stop_and_join());
}

TEST_F(X11Backend, ListenerWithNoKindsWaitsUntilStopped) {
    Seen seen;
    start_listening(seen, {});
    ASSERT_TRUE(simulate(ev::KeyDown{NamedKey::KeyB}));
    ASSERT_TRUE(simulate(ev::KeyUp{NamedKey::KeyB}));
    ASSERT_TRUE(stop_and_join());
    EXPECT_TRUE(seen.wait_for_count(0).empty());
}

TEST_F(X11Backend, ListenEndsWithAnErrorWhenTheServerGoes) {
    Seen seen;
    start_listening(seen, {HookKind::Keyboard});
    XCloseDisplay(display_);
    display_ = nullptr;
    xvfb_.stop();
    listener_.join();
    ASSERT_FALSE(result_);
    EXPECT_EQ(result_.error().kind, HookListenError::Kind::MissingDisplayError);
    EXPECT_FALSE(is_listening());
    // No call through a new connection here: the display's number is free once its server has
    // gone, and another run's server may take it at once. Calls without a server are
    // FailsWithoutADisplay's.
}

TEST_F(X11Backend, InjectedMoveMovesThePointer) {
    ASSERT_TRUE(simulate(MouseMove{200.7, 150}));
    EXPECT_EQ(pointer(), std::make_pair(200, 150));
    EXPECT_FALSE(simulate(ButtonPressAt{{B::Left, 0}, 1, 1}));
    EXPECT_FALSE(simulate(ButtonReleaseAt{{B::Left, 0}, 1, 1}));
    EXPECT_FALSE(simulate(ev::KeyDown{NamedKey::Function}));
    EXPECT_FALSE(simulate(ev::KeyDown{HookKey::raw_key({RawKind::MacVirtualKeycode, 1})}));
    EXPECT_FALSE(simulate(ev::ButtonDown{{B::Unknown, 0}}));
    EXPECT_FALSE(simulate(Wheel{0, 40000}));
}

TEST_F(X11Backend, PostedClickArrivesWithoutMovingPointerOrFocus) {
    const Window target = make_window(100, 100, 300, 200, "Tapix Click Target");
    const Window other = make_window(500, 100, 100, 100);
    focus(other);
    ASSERT_TRUE(simulate(MouseMove{5, 5}));
    const auto before = pointer();

    base::out::CaptureLines lines;
    const WindowTarget by_handle{static_cast<WindowHandle>(target), ""};
    ASSERT_TRUE(post_event_to_window(ButtonPressAt{{B::Left, 0}, 40, 30}, by_handle));
    ASSERT_TRUE(post_event_to_window(ButtonReleaseAt{{B::Left, 0}, 40, 30}, by_handle));
    EXPECT_EQ(lines.lines(), (std::vector<std::string>{"TAPIX: result: 1", "TAPIX: result: 1"}));

    const auto motion = next_input(target);  // the pointer's, at the point, before the press
    ASSERT_TRUE(motion);
    EXPECT_EQ(motion->type, MotionNotify);
    EXPECT_EQ(motion->xmotion.x, 40);
    EXPECT_EQ(motion->xmotion.y, 30);
    const auto press = next_input(target);
    ASSERT_TRUE(press);
    EXPECT_EQ(press->type, ButtonPress);
    EXPECT_EQ(press->xbutton.button, 1u);
    EXPECT_EQ(press->xbutton.x, 40);
    EXPECT_EQ(press->xbutton.y, 30);
    EXPECT_EQ(press->xbutton.x_root, 140);
    EXPECT_TRUE(press->xbutton.send_event);
    const auto release = next_input(target);
    ASSERT_TRUE(release);
    EXPECT_EQ(release->type, ButtonRelease);
    EXPECT_EQ(release->xbutton.button, 1u);

    EXPECT_EQ(pointer(), before);
    EXPECT_EQ(focused(), other);
}

TEST_F(X11Backend, PostedKeyFindsTheWindowByClassOrPartOfItsTitle) {
    const Window target = make_window(100, 100, 300, 200, "Tapix Pointer Target");
    make_window(500, 100, 100, 100, "Another window");
    const Window by_class_window = make_window(100, 400, 100, 100, "Probe");
    XClassHint hint{const_cast<char*>("tapix-probe"), const_cast<char*>("TapixProbe")};
    XSetClassHint(display_, by_class_window, &hint);
    XSync(display_, False);
    ASSERT_TRUE(post_event_to_window(ev::KeyDown{NamedKey::KeyB}, WindowTarget{std::nullopt, "TapixProbe"}));
    const auto by_class = next_input(by_class_window);
    ASSERT_TRUE(by_class);
    EXPECT_EQ(by_class->xkey.keycode, 56u);  // KeyB

    const WindowTarget by_name{std::nullopt, "pointer TARGET"};
    ASSERT_TRUE(post_event_to_window(ev::KeyDown{NamedKey::KeyA}, by_name));
    ASSERT_TRUE(post_event_to_window(ev::KeyUp{NamedKey::KeyA}, by_name));
    const auto press = next_input(target);
    ASSERT_TRUE(press);
    EXPECT_EQ(press->type, KeyPress);
    EXPECT_EQ(press->xkey.keycode, 38u);
    const auto release = next_input(target);
    ASSERT_TRUE(release);
    EXPECT_EQ(release->type, KeyRelease);

    EXPECT_FALSE(
        post_event_to_window(ev::KeyDown{NamedKey::KeyA}, WindowTarget{std::nullopt, "no such window"}));
}

TEST_F(X11Backend, PostedWheelAndMove) {
    const Window target = make_window(100, 100, 300, 200);
    const WindowTarget by_handle{static_cast<WindowHandle>(target), ""};
    ASSERT_TRUE(post_event_to_window(MouseMove{150, 120}, by_handle));
    const auto move = next_input(target);
    ASSERT_TRUE(move);
    EXPECT_EQ(move->type, MotionNotify);
    EXPECT_EQ(move->xmotion.x, 50);
    EXPECT_EQ(move->xmotion.y, 20);

    ASSERT_TRUE(post_event_to_window(Wheel{1, 1}, by_handle));
    std::vector<unsigned> buttons;
    for (int i = 0; i < 4; ++i) {
        const auto event = next_input(target);
        ASSERT_TRUE(event);
        buttons.push_back(event->xbutton.button);
    }
    EXPECT_EQ(buttons, (std::vector<unsigned>{4, 4, 7, 7}));  // vertical first
}

TEST_F(X11Backend, PostingFailsBeforeSendingAnything) {
    const Window target = make_window(100, 100, 300, 200);
    const WindowTarget by_handle{static_cast<WindowHandle>(target), ""};
    EXPECT_FALSE(post_event_to_window(ev::ButtonDown{{B::Left, 0}}, by_handle));
    EXPECT_FALSE(post_event_to_window(ButtonPressAt{{B::Unknown, 1}, 5, 5}, by_handle));
    EXPECT_FALSE(
        post_event_to_window(ev::KeyDown{HookKey::raw_key({RawKind::LinuxXorgKeycode, 38})}, by_handle));
    EXPECT_FALSE(post_event_to_window(ev::KeyDown{NamedKey::Hanji}, by_handle));
    EXPECT_TRUE(no_more_input(target));

    const Window gone = make_window(0, 0, 10, 10);
    XDestroyWindow(display_, gone);
    XSync(display_, False);
    EXPECT_FALSE(
        post_event_to_window(ButtonPressAt{{B::Left, 0}, 1, 1}, {static_cast<WindowHandle>(gone), ""}));
}

// Keys under the X server's rules: evdev numbers Super_L 133, the xfree86 rules ("base") 115.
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

class X11Keymaps : public X11Backend, public ::testing::WithParamInterface<Rules> {
  protected:
    void SetUp() override {
        X11Backend::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(xvfb_.run(GetParam().command), 0);
        XSync(display_, False);
    }
    // The key code the server's map gives a keysym now (a fresh connection: the test's own
    // caches the map it started with).
    unsigned keycode_of(KeySym keysym) {
        Display* fresh = XOpenDisplay(nullptr);
        const unsigned code = fresh ? XKeysymToKeycode(fresh, keysym) : 0;
        if (fresh) XCloseDisplay(fresh);
        return code;
    }
};

// Injected keys are the keys of the server's map, and keys pressed on it read back as themselves.
TEST_P(X11Keymaps, KeysGoAndComeThroughTheServersMap) {
    const Window other = make_window(10, 10, 200, 100);
    focus(other);
    Seen seen;
    start_listening(seen, {HookKind::Keyboard});

    struct Key {
        NamedKey key;
        KeySym keysym;
    };
    const Key keys[] = {{NamedKey::MetaLeft, XK_Super_L}, {NamedKey::KeyE, XK_e},
                        {NamedKey::AltGr, XK_Alt_R},      {NamedKey::KpReturn, XK_KP_Enter},
                        {NamedKey::Apps, XK_Menu},        {NamedKey::Pause, XK_Pause},
                        {NamedKey::PrintScreen, XK_Print}};
    for (const Key& k : keys) {
        // The library injects the map's key...
        ASSERT_TRUE(simulate(ev::KeyDown{k.key})) << named_key_name(k.key);
        ASSERT_TRUE(simulate(ev::KeyUp{k.key}));
        const auto press = next_input(other);
        ASSERT_TRUE(press) << named_key_name(k.key);
        EXPECT_EQ(press->xkey.keycode, keycode_of(k.keysym)) << named_key_name(k.key);
        ASSERT_TRUE(next_input(other));
    }
    // ...and reads the map's key back as the key, also when another program pressed it.
    for (const Key& k : keys) {
        const unsigned code = keycode_of(k.keysym);
        ASSERT_NE(code, 0u);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
    }
    XSync(display_, False);
    const std::size_t count = 4 * std::size(keys);
    const auto events = seen.wait_for_count(count);
    ASSERT_EQ(events.size(), count);
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        const NamedKey key = keys[i].key;
        EXPECT_EQ(events[2 * i].kind, InputEventKind{ev::KeyDown{key}}) << named_key_name(key);
        EXPECT_EQ(events[2 * std::size(keys) + 2 * i].kind, InputEventKind{ev::KeyDown{key}})
            << named_key_name(key);
    }
    EXPECT_TRUE(is_on_keymap(NamedKey::MetaLeft));
    EXPECT_FALSE(is_on_keymap(NamedKey::F13));  // the US map has no key for it
    ASSERT_TRUE(stop_and_join());
}

INSTANTIATE_TEST_SUITE_P(Rules, X11Keymaps, ::testing::ValuesIn(kRules),
                         [](const auto& rules) { return std::string(rules.param.name); });

// A listener follows a new map set while it listens (the server announces it).
TEST_F(X11Backend, ListenerFollowsAKeymapChange) {
    ASSERT_EQ(xvfb_.run("setxkbmap -rules evdev -model pc105 -layout us"), 0);
    Seen seen;
    start_listening(seen, {HookKind::Keyboard});
    const std::uint64_t before = keymap_generation();
    ASSERT_EQ(xvfb_.run("setxkbmap -rules base -model pc105 -layout us"), 0);
    ASSERT_TRUE(wait_for([&] { return keymap_generation() > before; }));
    // The new map's Super_L, 115 (under evdev 115 is another key).
    XTestFakeKeyEvent(display_, 115, True, CurrentTime);
    XTestFakeKeyEvent(display_, 115, False, CurrentTime);
    XSync(display_, False);
    const auto events = seen.wait_for_count(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, InputEventKind{ev::KeyDown{NamedKey::MetaLeft}});
    EXPECT_EQ(events[0].platform_code, 115u);
    ASSERT_TRUE(stop_and_join());
}

// While listening starts and stops over and over, another thread injects input, each call on a
// connection of its own: connections and their extensions are set up and closed on two threads at
// once. With keys, the last ones the recording hands over at its end are still read through a live
// keyboard map.
class X11BackendBusy : public X11Backend, public ::testing::WithParamInterface<HookKind> {};

TEST_P(X11BackendBusy, ListeningStartsAndStopsWhileInputIsInjected) {
    const bool keys = GetParam() == HookKind::Keyboard;
    std::atomic<bool> injecting{true};
    std::thread injector([&] {
        for (int i = 0; injecting.load(); ++i) {
            if (keys) {
                (void)simulate(ev::KeyDown{NamedKey::KeyA});
                (void)simulate(ev::KeyUp{NamedKey::KeyA});
            } else {
                (void)simulate(MouseMove{100.0 + i % 50, 100.0});
            }
        }
    });
    struct Join {
        std::atomic<bool>& flag;
        std::thread& thread;
        ~Join() {
            flag.store(false);
            thread.join();
        }
    } join{injecting, injector};
    for (int round = 0; round < 20; ++round) {
        Seen seen;
        start_listening(seen, {GetParam()});
        if (keys) (void)seen.wait_for_count(4);
        ASSERT_TRUE(stop_and_join()) << "round " << round;
        for (const HookEvent& event : seen.wait_for_count(0)) {
            const bool a = event.kind == InputEventKind{ev::KeyDown{NamedKey::KeyA}} ||
                           event.kind == InputEventKind{ev::KeyUp{NamedKey::KeyA}};
            ASSERT_TRUE(a) << "round " << round << ": key code " << event.platform_code;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, X11BackendBusy, ::testing::Values(HookKind::Keyboard, HookKind::Mouse),
                         [](const auto& kind) {
                             return kind.param == HookKind::Keyboard ? "Keys" : "Mouse";
                         });

// A window of its own with child windows, as toolkits make them (tk, native widget windows).
TEST_F(X11Backend, PostedClickGoesToTheDeepestChildThatListensInItsCoordinates) {
    // The window at (100, 100), 300 × 200; a child at (50, 40), 120 × 80, listening; in the
    // child a grandchild at (10, 10), 30 × 30, not listening.
    const Window top = make_window(100, 100, 300, 200, "Tapix Child Target");
    const Window child = XCreateSimpleWindow(display_, top, 50, 40, 120, 80, 0, 0, 0);
    XSelectInput(display_, child, ButtonPressMask | ButtonReleaseMask);
    const Window grandchild = XCreateSimpleWindow(display_, child, 10, 10, 30, 30, 0, 0, 0);
    XMapWindow(display_, grandchild);
    XMapWindow(display_, child);
    XSync(display_, False);
    const WindowTarget target{static_cast<WindowHandle>(top), ""};
    base::out::CaptureLines lines;

    struct Case {
        int x, y;  // in the window's own coordinates
        Window receiver;
        int rx, ry;  // in the receiver's
        Window subwindow;
    };
    const Case cases[] = {
        {130, 90, child, 80, 50, None},       // in the child
        {65, 55, child, 15, 15, grandchild},  // in the grandchild: its parent listens
        {10, 10, top, 10, 10, None},          // outside the child
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        ASSERT_TRUE(post_event_to_window(
            ButtonPressAt{{B::Left, 0}, static_cast<double>(c.x), static_cast<double>(c.y)}, target));
        ASSERT_TRUE(post_event_to_window(
            ButtonReleaseAt{{B::Left, 0}, static_cast<double>(c.x), static_cast<double>(c.y)}, target));
        for (int type : {ButtonPress, ButtonRelease}) {
            const auto event = next_input(c.receiver, ButtonPressMask | ButtonReleaseMask);
            ASSERT_TRUE(event);
            EXPECT_EQ(event->type, type);
            EXPECT_EQ(event->xbutton.window, c.receiver);
            EXPECT_EQ(event->xbutton.x, c.rx);
            EXPECT_EQ(event->xbutton.y, c.ry);
            EXPECT_EQ(event->xbutton.x_root, 100 + c.x);
            EXPECT_EQ(event->xbutton.y_root, 100 + c.y);
            EXPECT_EQ(event->xbutton.subwindow, c.subwindow);
        }
        EXPECT_TRUE(no_more_input(c.receiver == top ? child : top))
            << "only the window under the point gets it";
    }
    EXPECT_EQ(lines.lines().size(), 6u);
}

// A posted click comes as a real pointer's would: the pointer enters every window on the way down
// to the one under the point and moves there, the button goes down and up, and the pointer leaves
// again, deepest window first.
TEST_F(X11Backend, PostedClickEntersMovesClicksAndLeavesLikeThePointer) {
    const long crossing = EnterWindowMask | LeaveWindowMask;
    const long all = crossing | PointerMotionMask | ButtonPressMask | ButtonReleaseMask;
    const Window top = make_window(100, 100, 300, 200, "Tapix Crossing Target");
    XSelectInput(display_, top, crossing);
    const Window child = XCreateSimpleWindow(display_, top, 50, 40, 120, 80, 0, 0, 0);
    XSelectInput(display_, child, all);
    XMapWindow(display_, child);
    XSync(display_, False);
    const WindowTarget target{static_cast<WindowHandle>(top), ""};
    base::out::CaptureLines lines;
    ASSERT_TRUE(post_event_to_window(ButtonPressAt{{B::Left, 0}, 130, 90}, target));
    ASSERT_TRUE(post_event_to_window(ButtonReleaseAt{{B::Left, 0}, 130, 90}, target));

    struct Arrival {
        int type;
        int x, y;
        int detail;  // of a crossing
    };
    const auto expect = [&](Window window, long mask, const std::vector<Arrival>& wanted) {
        for (const Arrival& w : wanted) {
            const auto event = next_input(window, mask);
            ASSERT_TRUE(event) << "event " << w.type;
            EXPECT_EQ(event->type, w.type);
            EXPECT_EQ(event->xany.window, window);
            if (w.type == EnterNotify || w.type == LeaveNotify) {
                EXPECT_EQ(event->xcrossing.x, w.x);
                EXPECT_EQ(event->xcrossing.y, w.y);
                EXPECT_EQ(event->xcrossing.x_root, 230);
                EXPECT_EQ(event->xcrossing.detail, w.detail);
                EXPECT_EQ(event->xcrossing.mode, NotifyNormal);
            } else {
                EXPECT_EQ(event->xbutton.x, w.x);  // motion and buttons alike
                EXPECT_EQ(event->xbutton.y, w.y);
            }
        }
        XSync(display_, False);
        XEvent more;
        EXPECT_FALSE(XCheckWindowEvent(display_, window, mask, &more)) << "nothing more";
    };
    expect(child, all,
           {{EnterNotify, 80, 50, NotifyNonlinear},
            {MotionNotify, 80, 50, 0},
            {ButtonPress, 80, 50, 0},
            {ButtonRelease, 80, 50, 0},
            {LeaveNotify, 80, 50, NotifyNonlinear}});
    expect(top, crossing,
           {{EnterNotify, 130, 90, NotifyNonlinearVirtual}, {LeaveNotify, 130, 90, NotifyNonlinearVirtual}});
    EXPECT_EQ(lines.lines().size(), 2u);
}

TEST(X11BackendNoDisplay, FailsWithoutADisplay) {
    setenv("DISPLAY", "", 1);
    const auto listened = listen([](HookEvent) {}, {HookKind::Keyboard});
    ASSERT_FALSE(listened);
    EXPECT_EQ(listened.error().kind, HookListenError::Kind::MissingDisplayError);
    EXPECT_EQ(to_string(listened.error()), "MissingDisplayError");
    EXPECT_FALSE(simulate(ev::KeyDown{NamedKey::KeyA}));
    EXPECT_FALSE(post_event_to_window(ev::KeyDown{NamedKey::KeyA}, {std::nullopt, "x"}));
    unsetenv("DISPLAY");
}

}  // namespace
