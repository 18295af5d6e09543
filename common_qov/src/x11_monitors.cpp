#include "common_qov/x11_monitors.hpp"

#include <X11/extensions/Xrandr.h>

#include <cmath>
#include <map>
#include <mutex>

#include "base/x_setup_lock.hpp"
#include "jsonio/utf8.hpp"

namespace common_qov::x11 {

namespace {

std::mutex g_mutex;
std::map<Display*, XErrorEvent>* g_errors = nullptr;  // the first unread error per connection of ours
XErrorHandler g_previous = nullptr;

int on_error(Display* display, XErrorEvent* event) {
    XErrorHandler previous = nullptr;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_errors->find(display);
        if (it != g_errors->end()) {
            if (it->second.error_code == 0) it->second = *event;
            return 0;
        }
        previous = g_previous;
    }
    return previous != nullptr ? previous(display, event) : 0;
}

XErrorEvent no_error() {
    XErrorEvent none{};
    none.error_code = 0;
    return none;
}

}  // namespace

std::string made_display_full_name(std::string_view name) {
    std::string full(kMadeDisplayPrefix);
    full += name;
    return full;
}

std::optional<std::string> made_display_name(std::string_view full) {
    if (full.size() <= kMadeDisplayPrefix.size() ||
        full.substr(0, kMadeDisplayPrefix.size()) != kMadeDisplayPrefix)
        return std::nullopt;
    return std::string(full.substr(kMadeDisplayPrefix.size()));
}

std::string as_utf8(std::string_view bytes) {
    return jsonio::valid_utf8(bytes);
}

bool has_randr_1_5(Display* display) {
    int event_base = 0;
    int error_base = 0;
    if (!XRRQueryExtension(display, &event_base, &error_base)) return false;
    int major = 0;
    int minor = 0;
    if (!XRRQueryVersion(display, &major, &minor)) return false;
    return major > 1 || (major == 1 && minor >= 5);
}

std::vector<OutputlessMonitor> outputless_monitors(Display* display) {
    std::vector<OutputlessMonitor> found;
    if (!has_randr_1_5(display)) return found;
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    if (monitors == nullptr) return found;
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& m = monitors[i];
        if (m.noutput != 0 || m.width <= 0 || m.height <= 0 || m.name == None) continue;
        OutputlessMonitor monitor;
        monitor.id = outputless_monitor_id(m.name);
        monitor.name_atom = m.name;
        if (char* name = XGetAtomName(display, m.name)) {
            monitor.name = as_utf8(name);
            XFree(name);
        }
        monitor.x = m.x;
        monitor.y = m.y;
        monitor.width = static_cast<unsigned>(m.width);
        monitor.height = static_cast<unsigned>(m.height);
        monitor.width_mm = m.mwidth > 0 ? static_cast<unsigned>(m.mwidth) : 0;
        monitor.height_mm = m.mheight > 0 ? static_cast<unsigned>(m.mheight) : 0;
        monitor.primary = m.primary != 0;
        found.push_back(std::move(monitor));
    }
    XRRFreeMonitors(monitors);
    return found;
}

std::optional<OutputlessMonitor> find_outputless_monitor(Display* display, std::uint32_t id) {
    if (!is_outputless_monitor_id(id)) return std::nullopt;
    for (auto& monitor : outputless_monitors(display))
        if (monitor.id == id) return monitor;
    return std::nullopt;
}

ScreenSize at_density(int width, int height, const ScreenSize& known) {
    auto mm = [](int pixels, int known_pixels, int known_mm) {
        if (known_pixels > 0 && known_mm > 0)
            return static_cast<int>(std::lround(static_cast<double>(pixels) * known_mm / known_pixels));
        return static_cast<int>(std::lround(pixels * 25.4 / 96.0));
    };
    return ScreenSize{width, height, mm(width, known.width, known.width_mm),
                      mm(height, known.height, known.height_mm)};
}

std::unique_ptr<Connection> Connection::open(const std::function<void(Display*)>& set_up) {
    static std::once_flag installed;
    std::call_once(installed, [] {
        XInitThreads();
        std::lock_guard lock(g_mutex);
        g_errors = new std::map<Display*, XErrorEvent>;
        g_previous = XSetErrorHandler(on_error);
    });
    Display* display = nullptr;
    {
        std::lock_guard setup(base::x_setup_lock());
        display = XOpenDisplay(nullptr);
        if (display == nullptr) return nullptr;
        int event_base = 0;
        int error_base = 0;
        (void)XRRQueryExtension(display, &event_base, &error_base);  // set up here, not on first use
        if (set_up) set_up(display);
    }
    {
        std::lock_guard lock(g_mutex);
        (*g_errors)[display] = no_error();
    }
    return std::unique_ptr<Connection>(new Connection(display));
}

Connection::~Connection() {
    {
        std::lock_guard setup(base::x_setup_lock());
        XCloseDisplay(display_);
    }
    std::lock_guard lock(g_mutex);
    g_errors->erase(display_);
}

XErrorEvent Connection::sync() {
    XSync(display_, False);
    return take_error();
}

XErrorEvent Connection::take_error() {
    std::lock_guard lock(g_mutex);
    XErrorEvent& error = (*g_errors)[display_];
    const XErrorEvent first = error;
    error = no_error();
    return first;
}

std::string Connection::describe(const XErrorEvent& error) const {
    char text[256] = {};
    XGetErrorText(display_, error.error_code, text, sizeof text);
    return text[0] != '\0' ? std::string(text) : "X error " + std::to_string(error.error_code);
}

}  // namespace common_qov::x11
