#pragma once
// A user's desktop on a test's private X server: a window manager (openbox) when the test wants
// one, and plain top-level windows of the test's own, as programs the user has open.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "testsupport/x_server.hpp"

// Xlib's own header stays out: its macros (None, Status, ...) break the headers of other code.
struct _XDisplay;

namespace testsupport {

using XWindowId = unsigned long;  // Xlib's Window

// openbox on the server, a child of the test, ended by its process id.
class WindowManager {
  public:
    explicit WindowManager(const XServer& server);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // True once it manages the screen: it has named its check window on the root window and
    // maps the windows that ask to be mapped.
    bool managing() const { return managing_; }

  private:
    pid_t pid_ = -1;
    bool managing_ = false;
};

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};
// "(x, y)" in a failed expectation.
inline void PrintTo(const Point& p, std::ostream* out) {
    *out << "(" << p.x << ", " << p.y << ")";
}

// Top-level windows on a connection of their own (DISPLAY's), mapped where they are asked to be
// (with a window manager, their frames' corners there).
class TopLevelWindows {
  public:
    TopLevelWindows();
    ~TopLevelWindows();
    TopLevelWindows(const TopLevelWindows&) = delete;
    TopLevelWindows& operator=(const TopLevelWindows&) = delete;

    bool connected() const { return display_ != nullptr; }
    // A window of `width` x `height` filled with `rgb` (0xRRGGBB), mapped at (x, y); none when
    // it is not shown there within the bound (which catches a window manager that never maps it,
    // and measures nothing).
    std::optional<XWindowId> open(const std::string& title, Point at, int width, int height,
                                  unsigned long rgb, std::chrono::seconds bound = std::chrono::seconds(20));
    // The window's own top-left corner on the root window; none once it is gone.
    std::optional<Point> corner(XWindowId window) const;

  private:
    _XDisplay* display_ = nullptr;
};

}  // namespace testsupport
