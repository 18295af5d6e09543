#include "x_pattern.hpp"

#include <X11/Xlib.h>

namespace skydeck::testing {

bool paint_root_quadrants(const std::string& display_name, unsigned long top_left, unsigned long top_right,
                          unsigned long bottom_left, unsigned long bottom_right) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) return false;
    const Window root = DefaultRootWindow(display);
    const int screen = DefaultScreen(display);
    const auto width = static_cast<unsigned>(DisplayWidth(display, screen));
    const auto height = static_cast<unsigned>(DisplayHeight(display, screen));
    const Pixmap pixmap = XCreatePixmap(display, root, width, height, static_cast<unsigned>(DefaultDepth(display, screen)));
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    const unsigned half_w = width / 2, half_h = height / 2;
    const struct {
        unsigned long rgb;
        int x, y;
    } quadrants[] = {{top_left, 0, 0},
                     {top_right, static_cast<int>(half_w), 0},
                     {bottom_left, 0, static_cast<int>(half_h)},
                     {bottom_right, static_cast<int>(half_w), static_cast<int>(half_h)}};
    for (const auto& q : quadrants) {
        XSetForeground(display, gc, q.rgb);
        XFillRectangle(display, pixmap, gc, q.x, q.y, width - half_w, height - half_h);
    }
    XFreeGC(display, gc);
    XSetWindowBackgroundPixmap(display, root, pixmap);
    XFreePixmap(display, pixmap);
    XClearWindow(display, root);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

}  // namespace skydeck::testing
