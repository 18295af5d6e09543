#include "x_pointer.hpp"

#include <X11/Xlib.h>

namespace skydeck::screens {

glm::ivec2 pointer_position() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return {-1, -1};
    Window root = 0, child = 0;
    int x = -1, y = -1, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &wx, &wy, &mask);
    XCloseDisplay(display);
    return {x, y};
}

}  // namespace skydeck::screens

#include <chrono>
#include <thread>

namespace skydeck::screens {

XClickTarget::XClickTarget(int width, int height) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    display_ = display;
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0,
                                        static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0, 0);
    XSelectInput(display, window, ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
    XMapWindow(display, window);
    for (XEvent e;;) {
        XNextEvent(display, &e);
        if (e.type == MapNotify) break;
    }
    window_ = window;
}

XClickTarget::~XClickTarget() {
    if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

std::vector<XClickTarget::Event> XClickTarget::events(std::size_t count) {
    std::vector<Event> out;
    auto* display = static_cast<Display*>(display_);
    if (!display) return out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
        XSync(display, False);
        while (XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == ButtonPress || e.type == ButtonRelease)
                out.push_back({e.type == ButtonPress, e.xbutton.button, e.xbutton.x, e.xbutton.y});
        }
        if (out.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return out;
}

}  // namespace skydeck::screens
