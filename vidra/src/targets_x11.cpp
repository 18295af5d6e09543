// Listing on X11: RandR outputs that show a picture are the monitors (their output XID is the
// monitor list's id), then the RandR 1.5 monitors that no output drives (with the monitor list's
// id for them); client windows of the root, top of the stacking order first, are the windows.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "common_qov/x11_monitors.hpp"
#include "engine.hpp"
#include "vidra/fatal.hpp"
#include "vidra/utils.hpp"
#include "x11_connection.hpp"
#include "x11_targets.hpp"

namespace vidra {
namespace detail {

namespace {

struct XFreeDeleter {
    void operator()(void* p) const {
        if (p != nullptr) XFree(p);
    }
};
template <class T>
using XPtr = std::unique_ptr<T, XFreeDeleter>;

struct ResourcesDeleter {
    void operator()(XRRScreenResources* r) const { XRRFreeScreenResources(r); }
};
struct OutputDeleter {
    void operator()(XRROutputInfo* o) const { XRRFreeOutputInfo(o); }
};
struct CrtcDeleter {
    void operator()(XRRCrtcInfo* c) const { XRRFreeCrtcInfo(c); }
};

bool has_randr(Display* display) {
    int event_base = 0;
    int error_base = 0;
    return XRRQueryExtension(display, &event_base, &error_base) != 0;
}

// Reads a property of 32-bit items; empty when absent or of another format.
std::vector<unsigned long> long_property(Display* display, Window window, Atom property, Atom type) {
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual_type, &format, &count,
                           &after, &data) != Success)
        return {};
    XPtr<unsigned char> owned(data);
    if (data == nullptr || format != 32 || actual_type != type) return {};
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    return {items, items + count};
}

bool has_property(Display* display, Window window, Atom property) {
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType,
                                          &actual_type, &format, &count, &after, &data);
    XPtr<unsigned char> owned(data);
    return status == Success && actual_type != None;
}

// Other programs set titles in any bytes; the listing gives UTF-8 (saved layouts refuse other text).
std::string window_title(Display* display, Window window) {
    const Atom utf8 = intern(display, "UTF8_STRING");
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, intern(display, "_NET_WM_NAME"), 0, 4096, False, utf8,
                           &actual_type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        XPtr<unsigned char> owned(data);
        if (actual_type == utf8 && format == 8)
            return common_qov::x11::as_utf8({reinterpret_cast<const char*>(data), count});
    }
    XTextProperty text{};
    if (XGetWMName(display, window, &text) == 0 || text.value == nullptr) return {};
    XPtr<unsigned char> value(text.value);
    char** list = nullptr;
    int items = 0;
    std::string title;
    if (Xutf8TextPropertyToTextList(display, &text, &list, &items) >= Success && list != nullptr) {
        if (items > 0 && list[0] != nullptr) title = common_qov::x11::as_utf8(list[0]);
        XFreeStringList(list);
    }
    return title;
}

// The window that carries WM_STATE at or below `window` (a window manager's frame holds it).
Window find_client(Display* display, Window window, Atom wm_state, int depth) {
    if (has_property(display, window, wm_state)) return window;
    if (depth == 0) return None;
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return None;
    XPtr<Window> owned(children);
    for (unsigned i = count; i-- > 0;) {
        const Window found = find_client(display, children[i], wm_state, depth - 1);
        if (found != None) return found;
    }
    return None;
}

bool is_tool_like(Display* display, Window window) {
    static constexpr const char* excluded[] = {
        "_NET_WM_WINDOW_TYPE_UTILITY",       "_NET_WM_WINDOW_TYPE_TOOLBAR",
        "_NET_WM_WINDOW_TYPE_MENU",          "_NET_WM_WINDOW_TYPE_DOCK",
        "_NET_WM_WINDOW_TYPE_DESKTOP",       "_NET_WM_WINDOW_TYPE_SPLASH",
        "_NET_WM_WINDOW_TYPE_TOOLTIP",       "_NET_WM_WINDOW_TYPE_POPUP_MENU",
        "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_NOTIFICATION",
        "_NET_WM_WINDOW_TYPE_COMBO",         "_NET_WM_WINDOW_TYPE_DND"};
    const auto types = long_property(display, window, intern(display, "_NET_WM_WINDOW_TYPE"), XA_ATOM);
    for (const auto type : types)
        for (const char* name : excluded)
            if (type == intern(display, name)) return true;
    return false;
}

}  // namespace

std::optional<MonitorRect> monitor_rect(Display* display, RROutput output) {
    const auto id = static_cast<std::uint32_t>(output);
    if (common_qov::x11::is_outputless_monitor_id(id)) {
        const auto monitor = common_qov::x11::find_outputless_monitor(display, id);
        if (!monitor) return std::nullopt;
        return MonitorRect{monitor->x, monitor->y, monitor->width, monitor->height};
    }
    const Window root = DefaultRootWindow(display);
    std::unique_ptr<XRRScreenResources, ResourcesDeleter> resources(
        XRRGetScreenResourcesCurrent(display, root));
    if (!resources) return std::nullopt;
    std::unique_ptr<XRROutputInfo, OutputDeleter> info(XRRGetOutputInfo(display, resources.get(), output));
    if (!info || info->crtc == None) return std::nullopt;
    std::unique_ptr<XRRCrtcInfo, CrtcDeleter> crtc(XRRGetCrtcInfo(display, resources.get(), info->crtc));
    if (!crtc || crtc->width == 0 || crtc->height == 0) return std::nullopt;
    return MonitorRect{crtc->x, crtc->y, crtc->width, crtc->height};
}

std::vector<CaptureTarget> list_monitors(Display* display) {
    if (!has_randr(display)) throw FatalError("Failed to enumerate monitors");
    const Window root = DefaultRootWindow(display);
    std::unique_ptr<XRRScreenResources, ResourcesDeleter> resources(
        XRRGetScreenResourcesCurrent(display, root));
    if (!resources) throw FatalError("Failed to enumerate monitors");
    std::vector<CaptureTarget> monitors;
    for (int i = 0; i < resources->noutput; ++i) {
        const RROutput output = resources->outputs[i];
        std::unique_ptr<XRROutputInfo, OutputDeleter> info(
            XRRGetOutputInfo(display, resources.get(), output));
        if (!info || info->crtc == None) continue;
        std::unique_ptr<XRRCrtcInfo, CrtcDeleter> crtc(XRRGetCrtcInfo(display, resources.get(), info->crtc));
        if (!crtc || crtc->width == 0 || crtc->height == 0) continue;
        if (info->name == nullptr || info->nameLen <= 0) throw FatalError("Failed to get monitor name");
        CaptureTarget target;
        target.kind = TargetKind::Display;
        target.title = common_qov::x11::as_utf8({info->name, static_cast<std::size_t>(info->nameLen)});
        target.raw_handle = output;
        target.size = std::pair{crtc->width, crtc->height};
        if (crtc->x >= 0 && crtc->y >= 0)
            target.position =
                std::pair{static_cast<std::uint32_t>(crtc->x), static_cast<std::uint32_t>(crtc->y)};
        target.id = static_cast<std::uint32_t>(output & 0xffffffffu);
        monitors.push_back(std::move(target));
    }
    for (const auto& monitor : common_qov::x11::outputless_monitors(display)) {
        std::optional<std::pair<std::uint32_t, std::uint32_t>> position;
        if (monitor.x >= 0 && monitor.y >= 0)
            position.emplace(static_cast<std::uint32_t>(monitor.x), static_cast<std::uint32_t>(monitor.y));
        // raw_handle: the monitor id, which monitor_rect finds it by.
        monitors.push_back(CaptureTarget{TargetKind::Display, monitor.name, monitor.id,
                                         std::pair{monitor.width, monitor.height}, position, monitor.id});
    }
    return monitors;
}

std::vector<CaptureTarget> list_windows(Display* display) {
    const Window root = DefaultRootWindow(display);
    Window root_return = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, root, &root_return, &parent, &children, &count) == 0)
        throw FatalError("Failed to enumerate windows");
    XPtr<Window> owned(children);
    const Atom wm_state = intern(display, "WM_STATE");
    const Atom wm_pid = intern(display, "_NET_WM_PID");
    const auto own_pid = static_cast<unsigned long>(getpid());

    std::vector<CaptureTarget> windows;
    // XQueryTree lists bottom to top; the listing goes top first.
    for (unsigned i = count; i-- > 0;) {
        const Window top = children[i];
        XWindowAttributes top_attributes{};
        if (XGetWindowAttributes(display, top, &top_attributes) == 0) continue;
        if (top_attributes.map_state != IsViewable || top_attributes.override_redirect) continue;
        if (top_attributes.c_class == InputOnly) continue;
        Window client = find_client(display, top, wm_state, 2);
        if (client == None) client = top;  // no window manager
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, client, &attributes) == 0) continue;
        if (attributes.override_redirect) continue;
        const auto pid = long_property(display, client, wm_pid, XA_CARDINAL);
        if (!pid.empty() && pid.front() == own_pid) continue;
        if (is_tool_like(display, client)) continue;

        CaptureTarget target;
        target.kind = TargetKind::Window;
        target.title = window_title(display, client);
        target.raw_handle = client;
        target.size = std::pair{static_cast<std::uint32_t>(std::max(attributes.width, 0)),
                                static_cast<std::uint32_t>(std::max(attributes.height, 0))};
        target.id = static_cast<std::uint32_t>(client & 0xffffffffu);
        windows.push_back(std::move(target));
    }
    return windows;
}

std::pair<double, double> base_size(const std::optional<CaptureTarget>& target) {
    auto connection = XConnection::open();
    if (!connection) return {0.0, 0.0};
    Display* display = connection->get();
    if (!target || target->kind == TargetKind::Display) {
        const RawHandle output = target ? target->raw_handle : primary_monitor().raw_handle;
        const auto rect = monitor_rect(display, output);
        connection->sync_error();
        if (!rect) return {0.0, 0.0};
        return {static_cast<double>(rect->width), static_cast<double>(rect->height)};
    }
    XWindowAttributes attributes{};
    const Status ok = XGetWindowAttributes(display, target->raw_handle, &attributes);
    if (connection->sync_error() != 0 || ok == 0) return {0.0, 0.0};
    return {static_cast<double>(attributes.width), static_cast<double>(attributes.height)};
}

}  // namespace detail

std::vector<CaptureTarget> list_targets() {
    auto connection = detail::XConnection::open();
    if (!connection) throw FatalError("Failed to enumerate monitors");
    auto targets = detail::list_monitors(connection->get());
    // A window that goes while it is read is simply skipped.
    auto windows = detail::list_windows(connection->get());
    connection->sync_error();
    targets.insert(targets.end(), windows.begin(), windows.end());
    return targets;
}

CaptureTarget primary_monitor() {
    auto connection = detail::XConnection::open();
    if (!connection) throw FatalError("Failed to get primary monitor");
    for (auto& monitor : detail::list_monitors(connection->get())) {
        const auto rect = detail::monitor_rect(connection->get(), monitor.raw_handle);
        if (rect && rect->x <= 0 && rect->y <= 0 && rect->x + static_cast<int>(rect->width) > 0 &&
            rect->y + static_cast<int>(rect->height) > 0)
            return monitor;
    }
    throw FatalError("Failed to get primary monitor");
}

bool is_supported() {
    auto connection = detail::XConnection::open();
    if (!connection) return false;
    return XShmQueryExtension(connection->get()) != 0 && detail::has_randr(connection->get());
}

}  // namespace vidra
