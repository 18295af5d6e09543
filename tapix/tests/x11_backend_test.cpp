// The X11 back end against a display of the test's own (Xvfb, picked with -displayfd).
#include <gtest/gtest.h>

#include "testsupport/x_server.hpp"
#include "tapix/tapix.hpp"

// Xlib's event macros would hide the library's event names.
namespace tev {
using KeyDown = tapix::KeyPress;
using KeyUp = tapix::KeyRelease;
using ButtonDown = tapix::ButtonPress;
using ButtonUp = tapix::ButtonRelease;
}  // namespace tev

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/out.hpp"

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
            events_.push_back(std::move(event));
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
        Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, width, height, 0, 0, 0);
        XSelectInput(display_, window,
                     StructureNotifyMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                         PointerMotionMask);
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

    // The next input event of `window`, waiting at most a few seconds.
    std::optional<XEvent> next_input(Window window) {
        const long mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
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
        return !XCheckWindowEvent(display_, window,
                                  KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask, &event);
    }

    void start_listening(Seen& seen, std::vector<HookKind> kinds) {
        listener_ = std::thread([&seen, kinds, this] { result_ = listen(seen.callback(), kinds); });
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
        tev::KeyDown{NamedKey::KeyA},   tev::KeyDown{NamedKey::ShiftLeft}, tev::KeyUp{NamedKey::ShiftLeft},
        tev::KeyUp{NamedKey::KeyA}, tev::ButtonDown{{B::Left, 0}},     tev::ButtonUp{{B::Left, 0}},
        tev::ButtonDown{{B::Unknown, 1}}, tev::ButtonUp{{B::Unknown, 1}}, Wheel{1, -2},
    };
    for (const auto& event : injected) ASSERT_TRUE(simulate(event));

    const std::vector<InputEventKind> expected = {
        tev::KeyDown{NamedKey::KeyA},   tev::KeyDown{NamedKey::ShiftLeft}, tev::KeyUp{NamedKey::ShiftLeft},
        tev::KeyUp{NamedKey::KeyA}, tev::ButtonDown{{B::Left, 0}},     tev::ButtonUp{{B::Left, 0}},
        tev::ButtonDown{{B::Unknown, 1}}, tev::ButtonUp{{B::Unknown, 1}}, Wheel{1, 0}, Wheel{0, -1}, Wheel{0, -1},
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
    ASSERT_TRUE(simulate(tev::ButtonDown{{B::Left, 0}}));
    ASSERT_TRUE(simulate(tev::ButtonUp{{B::Left, 0}}));
    ASSERT_TRUE(simulate(tev::KeyDown{NamedKey::Escape}));
    ASSERT_TRUE(simulate(tev::KeyUp{NamedKey::Escape}));
    const auto events = seen.wait_for_count(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, InputEventKind{tev::KeyDown{NamedKey::Escape}});
    EXPECT_EQ(events[1].kind, InputEventKind{tev::KeyUp{NamedKey::Escape}});
    ASSERT_TRUE(stop_and_join());
}

TEST_F(X11Backend, ListenerWithNoKindsWaitsUntilStopped) {
    Seen seen;
    start_listening(seen, {});
    ASSERT_TRUE(simulate(tev::KeyDown{NamedKey::KeyB}));
    ASSERT_TRUE(simulate(tev::KeyUp{NamedKey::KeyB}));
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
    EXPECT_FALSE(simulate(tev::KeyDown{NamedKey::KeyA}));
}

TEST_F(X11Backend, InjectedMoveMovesThePointer) {
    ASSERT_TRUE(simulate(MouseMove{200.7, 150}));
    EXPECT_EQ(pointer(), std::make_pair(200, 150));
    EXPECT_FALSE(simulate(ButtonPressAt{{B::Left, 0}, 1, 1}));
    EXPECT_FALSE(simulate(ButtonReleaseAt{{B::Left, 0}, 1, 1}));
    EXPECT_FALSE(simulate(tev::KeyDown{NamedKey::Function}));
    EXPECT_FALSE(simulate(tev::KeyDown{HookKey::raw_key({RawKind::MacVirtualKeycode, 1})}));
    EXPECT_FALSE(simulate(tev::ButtonDown{{B::Unknown, 0}}));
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
    ASSERT_TRUE(post_event_to_window(tev::KeyDown{NamedKey::KeyB}, WindowTarget{std::nullopt, "TapixProbe"}));
    const auto by_class = next_input(by_class_window);
    ASSERT_TRUE(by_class);
    EXPECT_EQ(by_class->xkey.keycode, 56u);  // KeyB

    const WindowTarget by_name{std::nullopt, "pointer TARGET"};
    ASSERT_TRUE(post_event_to_window(tev::KeyDown{NamedKey::KeyA}, by_name));
    ASSERT_TRUE(post_event_to_window(tev::KeyUp{NamedKey::KeyA}, by_name));
    const auto press = next_input(target);
    ASSERT_TRUE(press);
    EXPECT_EQ(press->type, KeyPress);
    EXPECT_EQ(press->xkey.keycode, 38u);
    const auto release = next_input(target);
    ASSERT_TRUE(release);
    EXPECT_EQ(release->type, KeyRelease);

    EXPECT_FALSE(post_event_to_window(tev::KeyDown{NamedKey::KeyA}, WindowTarget{std::nullopt, "no such window"}));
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
    EXPECT_FALSE(post_event_to_window(tev::ButtonDown{{B::Left, 0}}, by_handle));
    EXPECT_FALSE(post_event_to_window(ButtonPressAt{{B::Unknown, 1}, 5, 5}, by_handle));
    EXPECT_FALSE(post_event_to_window(tev::KeyDown{HookKey::raw_key({RawKind::LinuxXorgKeycode, 38})}, by_handle));
    EXPECT_FALSE(post_event_to_window(tev::KeyDown{NamedKey::Hanji}, by_handle));
    EXPECT_TRUE(no_more_input(target));

    const Window gone = make_window(0, 0, 10, 10);
    XDestroyWindow(display_, gone);
    XSync(display_, False);
    EXPECT_FALSE(post_event_to_window(ButtonPressAt{{B::Left, 0}, 1, 1}, {static_cast<WindowHandle>(gone), ""}));
}

TEST(X11BackendNoDisplay, FailsWithoutADisplay) {
    setenv("DISPLAY", "", 1);
    const auto listened = listen([](HookEvent) {}, {HookKind::Keyboard});
    ASSERT_FALSE(listened);
    EXPECT_EQ(listened.error().kind, HookListenError::Kind::MissingDisplayError);
    EXPECT_EQ(to_string(listened.error()), "MissingDisplayError");
    EXPECT_FALSE(simulate(tev::KeyDown{NamedKey::KeyA}));
    EXPECT_FALSE(post_event_to_window(tev::KeyDown{NamedKey::KeyA}, {std::nullopt, "x"}));
    unsetenv("DISPLAY");
}

}  // namespace
