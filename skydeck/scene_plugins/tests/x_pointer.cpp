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
