#include "x_paint.hpp"

#include <X11/Xlib.h>

namespace skydeck::data::test {

bool paint_root(const std::string& display_name, unsigned long rgb) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) return false;
    const Window root = DefaultRootWindow(display);
    XSetWindowBackground(display, root, rgb);
    XClearWindow(display, root);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

}  // namespace skydeck::data::test
