#include "x11_connection.hpp"

#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include <map>
#include <mutex>

#include "base/x_setup_lock.hpp"

namespace vidra::detail {

namespace {

std::mutex g_mutex;
std::map<Display*, int>* g_errors = nullptr;  // first unread error per connection of ours
XErrorHandler g_previous = nullptr;

int on_error(Display* display, XErrorEvent* event) {
    XErrorHandler previous = nullptr;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_errors->find(display);
        if (it != g_errors->end()) {
            if (it->second == 0) it->second = event->error_code;
            return 0;
        }
        previous = g_previous;
    }
    return previous != nullptr ? previous(display, event) : 0;
}

}  // namespace

std::unique_ptr<XConnection> XConnection::open() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        std::lock_guard lock(g_mutex);
        g_errors = new std::map<Display*, int>;
        g_previous = XSetErrorHandler(on_error);
    });
    Display* display = nullptr;
    {
        std::lock_guard setup(base::x_setup_lock());
        display = XOpenDisplay(nullptr);
        if (display == nullptr) return nullptr;
        // Every extension this library uses is set up here, never first on the capture thread.
        int event_base = 0;
        int error_base = 0;
        (void)XShmQueryExtension(display);
        (void)XRRQueryExtension(display, &event_base, &error_base);
        (void)XFixesQueryExtension(display, &event_base, &error_base);
        (void)XCompositeQueryExtension(display, &event_base, &error_base);
    }
    {
        std::lock_guard lock(g_mutex);
        (*g_errors)[display] = 0;
    }
    return std::unique_ptr<XConnection>(new XConnection(display));
}

XConnection::~XConnection() {
    {
        std::lock_guard setup(base::x_setup_lock());
        XCloseDisplay(display_);
    }
    std::lock_guard lock(g_mutex);
    g_errors->erase(display_);
}

int XConnection::sync_error() {
    XSync(display_, False);
    return take_error();
}

int XConnection::take_error() {
    std::lock_guard lock(g_mutex);
    int& error = (*g_errors)[display_];
    const int code = error;
    error = 0;
    return code;
}

Atom intern(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

}  // namespace vidra::detail
