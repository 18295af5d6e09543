#include "x_cover.hpp"

#include <X11/Xlib.h>

namespace engine::test {

struct CoveringWindow::State {
    Display* display = nullptr;
    Window window = 0;
};

CoveringWindow::CoveringWindow(const std::string& display, int x, int y, unsigned width, unsigned height,
                               unsigned long rgb)
    : state_(std::make_unique<State>()) {
    state_->display = XOpenDisplay(display.c_str());
    if (state_->display == nullptr) return;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = rgb;
    state_->window =
        XCreateWindow(state_->display, DefaultRootWindow(state_->display), x, y, width, height, 0,
                      CopyFromParent, InputOutput, nullptr, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(state_->display, state_->window);
    XSync(state_->display, False);
}

CoveringWindow::~CoveringWindow() {
    if (state_->display == nullptr) return;
    XDestroyWindow(state_->display, state_->window);
    XSync(state_->display, False);
    XCloseDisplay(state_->display);
}

bool CoveringWindow::ok() const {
    return state_->display != nullptr;
}

}  // namespace engine::test
