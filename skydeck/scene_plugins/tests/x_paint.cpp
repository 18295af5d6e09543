#include "x_paint.hpp"

#include <X11/Xlib.h>

namespace skydeck::screens::test {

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

struct TestWindow::State {
    Display* display = nullptr;
    Window window = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned long rgb = 0;
};

TestWindow::TestWindow(const std::string& display, const std::string& title, unsigned width, unsigned height,
                       unsigned long rgb)
    : state_(std::make_unique<State>()) {
    state_->display = XOpenDisplay(display.c_str());
    if (state_->display == nullptr) return;
    state_->width = width;
    state_->height = height;
    state_->rgb = rgb;
    state_->window = XCreateSimpleWindow(state_->display, DefaultRootWindow(state_->display), 0, 0, width,
                                         height, 0, 0, rgb);
    XStoreName(state_->display, state_->window, title.c_str());
    XMapWindow(state_->display, state_->window);
    XSync(state_->display, False);
}

TestWindow::~TestWindow() {
    if (state_->display == nullptr) return;
    destroy();
    XCloseDisplay(state_->display);
}

bool TestWindow::ok() const {
    return state_->display != nullptr;
}

std::uint32_t TestWindow::id() const {
    return static_cast<std::uint32_t>(state_->window);
}

void TestWindow::fill() {
    GC gc = XCreateGC(state_->display, state_->window, 0, nullptr);
    XSetForeground(state_->display, gc, state_->rgb);
    XFillRectangle(state_->display, state_->window, gc, 0, 0, state_->width, state_->height);
    XFreeGC(state_->display, gc);
    XSync(state_->display, False);
}

void TestWindow::destroy() {
    if (state_->window == 0) return;
    XDestroyWindow(state_->display, state_->window);
    XSync(state_->display, False);
    state_->window = 0;
}

}  // namespace skydeck::screens::test
