// The X11 cursor: read with XQueryPointer on a connection of its own, moved with XTest through
// tapix's injection.
#include <memory>

#include "gamemode/cursor.hpp"
#include "tapix/tapix.hpp"

// After tapix: Xlib's event macros (KeyPress, ...) would rename its types.
#include <X11/Xlib.h>

namespace nvx {

namespace {

class X11Cursor : public CursorFacility {
  public:
    ~X11Cursor() override {
        if (display_) XCloseDisplay(display_);
    }

    CursorPoint getPosition() override {
        Display* display = connection();
        Window root = DefaultRootWindow(display);
        Window rootReturn = 0, child = 0;
        int rootX = 0, rootY = 0, winX = 0, winY = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(display, root, &rootReturn, &child, &rootX, &rootY, &winX, &winY, &mask))
            throw CursorError("X11 error: the pointer is on another screen");
        return {static_cast<double>(rootX), static_cast<double>(rootY)};
    }

    void moveTo(CursorPoint point) override {
        auto result = tapix::simulate(tapix::MouseMove{point.x, point.y});
        if (!result)
            throw CursorError("X11 error: the cursor could not be moved (" +
                              tapix::to_string(result.error()) + ")");
    }

  private:
    Display* connection() {
        if (!display_) display_ = XOpenDisplay(nullptr);
        if (!display_) throw CursorError("X11 error: no display");
        return display_;
    }

    Display* display_ = nullptr;
};

}  // namespace

std::unique_ptr<CursorFacility> makeSystemCursor() {
    return std::make_unique<X11Cursor>();
}

}  // namespace nvx
