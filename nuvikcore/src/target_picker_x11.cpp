// The picker as X11 users know it (xwininfo, xkill): the pointer becomes a cross, the next click
// with the first button chooses the top-level window under it; Escape or a click on the root
// window cancels. The chosen window is matched to the capture library's own listing, so the
// renderer finds it by the same id; a window that listing leaves out (a tool window, the app's
// own) cannot be captured and answers none.
// The library's own headers come first: Xlib's macros (None, Status) would break them.
#include "target_picker.hpp"
#include "vidra/fatal.hpp"
#include "vidra/targets.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

#include "base/log.hpp"
#include "common_qov/x11_monitors.hpp"

namespace nuvikcore {

namespace {

namespace x11 = common_qov::x11;
using namespace std::chrono_literals;

// The child of the root that holds `window`; None when it is gone.
Window top_level_of(Display* display, Window window) {
    for (int depth = 0; depth < 64 && window != None; ++depth) {
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return None;
        if (children != nullptr) XFree(children);
        if (parent == root) return window;
        window = parent;
    }
    return None;
}

std::optional<records::Target> capturable_target(x11::Connection& connection, Window top) {
    std::vector<vidra::CaptureTarget> targets;
    try {
        targets = vidra::list_targets();
    } catch (const vidra::FatalError& error) {
        base::log::error(kPickerTarget, "The capture targets cannot be listed: {}", error.what());
        return std::nullopt;
    }
    Display* display = connection.get();
    for (const auto& candidate : targets) {
        if (candidate.kind != vidra::TargetKind::Window) continue;
        const auto window = static_cast<Window>(candidate.raw_handle);
        if (top_level_of(display, window) != top) continue;
        records::Target target;
        target.id = candidate.id;
        target.title = x11::as_utf8(candidate.title);
        target.size = candidate.size;
        int x = 0;
        int y = 0;
        Window child = None;
        if (XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
            target.position = std::pair{static_cast<std::uint32_t>(std::max(x, 0)),
                                        static_cast<std::uint32_t>(std::max(y, 0))};
        target.isWindow = true;
        connection.sync();  // a window that went meanwhile only loses its position
        return target;
    }
    base::log::info(kPickerTarget, "The window under the pointer is none that can be captured");
    return std::nullopt;
}

class X11Picker final : public TargetPicker {
  public:
    ~X11Picker() override {
        X11Picker::stop();
        if (wake_ >= 0) ::close(wake_);
    }

    bool supported() const override { return true; }

    bool start(Done done) override {
        std::lock_guard lock(mutex_);
        if (running_) return false;
        // The last pick's thread has answered already; it only has to be joined.
        if (thread_.joinable()) thread_.join();
        if (wake_ < 0) wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0) return false;
        std::uint64_t drained = 0;
        while (::read(wake_, &drained, sizeof drained) > 0) {
        }
        stopping_ = false;
        running_ = true;
        thread_ = std::thread([this, done = std::move(done)] {
            auto target = pick();
            {
                std::lock_guard done_lock(mutex_);
                running_ = false;
            }
            done(std::move(target));
        });
        return true;
    }

    void stop() override {
        std::thread thread;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            if (wake_ >= 0) {
                const std::uint64_t one = 1;
                (void)!::write(wake_, &one, sizeof one);
            }
            thread = std::move(thread_);
        }
        if (thread.joinable()) thread.join();
    }

  private:
    bool stopping() {
        std::lock_guard lock(mutex_);
        return stopping_;
    }

    // Waits for X events or the stop, at most `timeout` (negative: no limit); false on the stop.
    bool wait(Display* display, int timeout_ms) {
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_, POLLIN, 0}};
        ::poll(fds, 2, timeout_ms);
        return !stopping();
    }

    std::optional<records::Target> pick() {
        auto connection = x11::Connection::open();
        if (!connection) {
            base::log::info(kPickerTarget, "There is no X display to pick a window on");
            return std::nullopt;
        }
        Display* display = connection->get();
        const Window root = DefaultRootWindow(display);
        const Cursor cross = XCreateFontCursor(display, XC_crosshair);
        // Another program may hold the pointer for a moment (a menu that is closing).
        bool grabbed = false;
        for (int attempt = 0; attempt < 100 && !grabbed && !stopping(); ++attempt) {
            grabbed = XGrabPointer(display, root, False, ButtonPressMask | ButtonReleaseMask, GrabModeAsync,
                                   GrabModeAsync, None, cross, CurrentTime) == GrabSuccess;
            if (!grabbed) wait(display, 20);
        }
        std::optional<records::Target> target;
        if (!grabbed) {
            base::log::info(kPickerTarget, "The pointer is held by another program: no window was picked");
        } else {
            bool keyboard = false;
            for (int attempt = 0; attempt < 25 && !keyboard && !stopping(); ++attempt) {
                keyboard = XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
                           GrabSuccess;
                if (!keyboard) wait(display, 20);
            }
            if (!keyboard)
                base::log::info(kPickerTarget,
                                "The keyboard is held by another program: Escape does not cancel");
            const Window chosen = choose(display);
            if (keyboard) XUngrabKeyboard(display, CurrentTime);
            XUngrabPointer(display, CurrentTime);
            connection->sync();
            if (chosen != None) target = capturable_target(*connection, chosen);
        }
        XFreeCursor(display, cross);
        connection->sync();
        return target;
    }

    // The top-level window clicked; None for Escape, a click on the root window or the stop.
    Window choose(Display* display) {
        Window chosen = None;
        bool pressed = false;
        for (;;) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == ButtonPress && event.xbutton.button == Button1) {
                    pressed = true;
                    chosen = event.xbutton.subwindow;
                } else if (event.type == ButtonRelease && event.xbutton.button == Button1 && pressed) {
                    // The release is taken too, so the window underneath sees no half click.
                    return chosen;
                } else if (event.type == KeyPress && XLookupKeysym(&event.xkey, 0) == XK_Escape) {
                    return None;
                }
            }
            if (!wait(display, -1)) return None;
        }
    }

    std::mutex mutex_;
    std::thread thread_;
    int wake_ = -1;
    bool running_ = false;
    bool stopping_ = false;
};

}  // namespace

std::unique_ptr<TargetPicker> platform_target_picker() {
    return std::make_unique<X11Picker>();
}

}  // namespace nuvikcore
