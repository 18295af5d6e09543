#include "window_follow_x11.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <deque>
#include <map>

namespace common_qov::x11 {

namespace {

std::int64_t overlap(const Area& a, const Area& b) {
    const std::int64_t w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const std::int64_t h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

// The monitor a window is on: the one it overlaps most, the first of equals; none off every one.
const MonitorMove* monitor_of(const Area& window, const std::vector<MonitorMove>& monitors) {
    const MonitorMove* best = nullptr;
    std::int64_t most = 0;
    for (const auto& monitor : monitors) {
        const std::int64_t shared = overlap(window, monitor.now);
        if (shared > most) {
            most = shared;
            best = &monitor;
        }
    }
    return best;
}

// The client window that a window manager's frame holds: the first window below it, breadth
// first, with WM_STATE (the manager sets it on every window it manages). For managers that do
// not list their clients.
Window client_in(Display* display, Window frame, Atom wm_state) {
    std::deque<Window> todo{frame};
    while (!todo.empty()) {
        const Window window = todo.front();
        todo.pop_front();
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, wm_state, 0, 0, False, AnyPropertyType, &type, &format,
                               &count, &after, &data) == Success) {
            if (data != nullptr) XFree(data);
            if (type != None) return window;
        }
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned n = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &n) != 0 && children != nullptr) {
            todo.insert(todo.end(), children, children + n);
            XFree(children);
        }
    }
    return None;
}

// A list of 32-bit items (atoms, windows) on the root window; empty without it.
std::vector<unsigned long> root_list(Display* display, const char* name, Atom type) {
    std::vector<unsigned long> items;
    const Atom property = XInternAtom(display, name, True);
    if (property == None) return items;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 65536, False, type, &actual,
                           &format, &count, &after, &data) != Success)
        return items;
    if (data != nullptr && actual == type && format == 32) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data != nullptr) XFree(data);
    return items;
}

// The window manager's clients by the top-level window (frame) that holds each: a few requests
// a client instead of a search through every frame's decorations.
std::map<Window, Window> clients_by_top_level(Display* display) {
    std::map<Window, Window> clients;
    for (const unsigned long client : root_list(display, "_NET_CLIENT_LIST", XA_WINDOW)) {
        Window top = client;
        for (;;) {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (XQueryTree(display, top, &root, &parent, &children, &count) == 0) break;
            if (children != nullptr) XFree(children);
            if (parent == root || parent == None) break;
            top = parent;
        }
        clients[top] = client;
    }
    return clients;
}

}  // namespace

WindowFollow WindowFollow::plan(Display* display, const std::vector<MonitorMove>& monitors) {
    WindowFollow follow;
    const Window root = DefaultRootWindow(display);
    XWindowAttributes root_attributes{};
    if (XGetWindowAttributes(display, root, &root_attributes) == 0) return follow;
    // Someone redirects the root's children: a window manager places them.
    const bool window_manager = (root_attributes.all_event_masks & SubstructureRedirectMask) != 0;
    const Atom wm_state = XInternAtom(display, "WM_STATE", False);
    const std::map<Window, Window> clients =
        window_manager ? clients_by_top_level(display) : std::map<Window, Window>{};

    Window root_again = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, root, &root_again, &parent, &children, &count) == 0) return follow;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(display, children[i], &a) == 0) continue;  // gone meanwhile
        if (a.map_state != IsViewable || a.c_class == InputOnly) continue;
        const Area area{a.x, a.y, a.width + 2 * std::int64_t{a.border_width},
                        a.height + 2 * std::int64_t{a.border_width}};
        const MonitorMove* monitor = monitor_of(area, monitors);
        if (monitor == nullptr) continue;
        const std::int64_t dx = monitor->to_x - monitor->now.x, dy = monitor->to_y - monitor->now.y;
        if (dx == 0 && dy == 0) continue;
        Move move{children[i], false, a.x + dx, a.y + dy};
        if (window_manager && !a.override_redirect) {
            // The manager's frame (or the client itself, where it does not reparent): the
            // manager moves it; a window of its own without a client stays its business.
            auto listed = clients.find(children[i]);
            move.window =
                listed != clients.end() ? listed->second : client_in(display, children[i], wm_state);
            move.managed = true;
            if (move.window == None) continue;
        }
        follow.moves_.push_back(move);
    }
    if (children != nullptr) XFree(children);
    return follow;
}

void WindowFollow::move_unmanaged(Display* display) const {
    for (const Move& move : moves_)
        if (!move.managed)
            XMoveWindow(display, move.window, static_cast<int>(move.x), static_cast<int>(move.y));
}

void WindowFollow::ask_window_manager(Display* display) const {
    if (std::none_of(moves_.begin(), moves_.end(), [](const Move& move) { return move.managed; })) return;
    const Atom moveresize = XInternAtom(display, "_NET_MOVERESIZE_WINDOW", False);
    const auto supported = root_list(display, "_NET_SUPPORTED", XA_ATOM);
    const bool ewmh = std::find(supported.begin(), supported.end(), moveresize) != supported.end();
    for (const Move& move : moves_) {
        if (!move.managed) continue;
        if (!ewmh) {
            // ICCCM: with the default north-west gravity the frame's corner goes where asked.
            XMoveWindow(display, move.window, static_cast<int>(move.x), static_cast<int>(move.y));
            continue;
        }
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = move.window;
        event.xclient.message_type = moveresize;
        event.xclient.format = 32;
        // North-west gravity (the frame's corner), x and y given, asked by a tool (source 2).
        event.xclient.data.l[0] = NorthWestGravity | (1L << 8) | (1L << 9) | (2L << 12);
        event.xclient.data.l[1] = static_cast<long>(move.x);
        event.xclient.data.l[2] = static_cast<long>(move.y);
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
}

}  // namespace common_qov::x11
