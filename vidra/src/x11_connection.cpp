#include "x11_connection.hpp"

#include <map>
#include <mutex>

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
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return nullptr;
    {
        std::lock_guard lock(g_mutex);
        (*g_errors)[display] = 0;
    }
    return std::unique_ptr<XConnection>(new XConnection(display));
}

XConnection::~XConnection() {
    XCloseDisplay(display_);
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
