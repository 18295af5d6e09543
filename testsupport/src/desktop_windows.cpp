#include "testsupport/desktop_windows.hpp"

#include <X11/Xlib.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace testsupport {

namespace {

using namespace std::chrono_literals;

// Whether a window manager maps a window that asks to be mapped now. openbox names its check
// window on the root before it handles such requests, and drops those that come meanwhile: a
// window is shown only once it is ready for it.
bool maps_windows(const std::string& display_name) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) return false;
    const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XMapWindow(display, probe);
    XSync(display, False);
    bool mapped = false;
    for (int i = 0; i < 25 && !mapped; ++i) {
        XWindowAttributes attributes{};
        mapped = XGetWindowAttributes(display, probe, &attributes) != 0 && attributes.map_state == IsViewable;
        if (!mapped) std::this_thread::sleep_for(20ms);
    }
    XDestroyWindow(display, probe);
    XCloseDisplay(display);
    return mapped;
}

// Whether a window manager has named its check window on the root window.
bool has_check_window(const std::string& display_name) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) return false;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    bool found = false;
    if (check != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success) {
            found = data != nullptr && count == 1;
            if (data != nullptr) XFree(data);
        }
    }
    XCloseDisplay(display);
    return found;
}

}  // namespace

WindowManager::WindowManager(const XServer& server) {
    pid_ = ::fork();
    if (pid_ == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        ::setenv("DISPLAY", server.display().c_str(), 1);
        ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    for (int i = 0; i < 400 && pid_ > 0 && !managing_; ++i) {
        managing_ = has_check_window(server.display()) && maps_windows(server.display());
        if (!managing_) std::this_thread::sleep_for(50ms);
    }
}

WindowManager::~WindowManager() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

TopLevelWindows::TopLevelWindows() : display_(XOpenDisplay(nullptr)) {}

TopLevelWindows::~TopLevelWindows() {
    if (display_ != nullptr) XCloseDisplay(display_);
}

std::optional<XWindowId> TopLevelWindows::open(const std::string& title, Point at, int width, int height,
                                               unsigned long rgb, std::chrono::seconds bound) {
    if (display_ == nullptr) return std::nullopt;
    // The servers of the tests are TrueColor at depth 24: a pixel is its 0xRRGGBB.
    const Window window =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), at.x, at.y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, 0, rgb);
    XStoreName(display_, window, title.c_str());
    // Placed by the user: a window manager keeps it where it is asked to be.
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = at.x;
    hints.y = at.y;
    hints.width = width;
    hints.height = height;
    XSetWMNormalHints(display_, window, &hints);
    XMapWindow(display_, window);
    XSync(display_, False);
    // Shown once it is viewable (a window manager maps it in its frame) with its frame's corner,
    // or its own, where it was asked to be.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        XWindowAttributes attributes{};
        Window top = window;
        for (;;) {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (XQueryTree(display_, top, &root, &parent, &children, &count) == 0) break;
            if (children != nullptr) XFree(children);
            if (parent == root) break;
            top = parent;
        }
        if (XGetWindowAttributes(display_, window, &attributes) != 0 && attributes.map_state == IsViewable &&
            XGetWindowAttributes(display_, top, &attributes) != 0 && attributes.x == at.x &&
            attributes.y == at.y)
            return window;
        std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
}

std::optional<Point> TopLevelWindows::corner(XWindowId window) const {
    int x = 0, y = 0;
    Window child = 0;
    if (display_ == nullptr ||
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child) == 0)
        return std::nullopt;
    return Point{x, y};
}

}  // namespace testsupport
