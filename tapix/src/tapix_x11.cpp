// X11 back end: XRecord for listening, XTest for injection, XSendEvent for posting to a window.
// Xlib is used with one connection per thread and per call, so no connection is shared.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/out.hpp"
#include "base/overloaded.hpp"
#include "base/x_setup_lock.hpp"
#include "tapix/detail/win32_encoding.hpp"
#include "tapix/detail/x11_encoding.hpp"
#include "tapix/event_aliases.hpp"
#include "tapix/tapix.hpp"

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <locale.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wctype.h>

namespace tapix {
namespace {

// --- errors ---------------------------------------------------------------------------------
// Xlib's default handler ends the process. Errors on this library's own connections are
// recorded for the thread that made the call; any other connection keeps its old handler.

thread_local std::array<Display*, 2> t_own_displays{};
thread_local int t_last_error = 0;
XErrorHandler g_previous_handler = nullptr;
XIOErrorHandler g_previous_io_handler = nullptr;
std::once_flag g_handler_once;

bool is_own(Display* display) {
    for (Display* own : t_own_displays)
        if (own != nullptr && own == display) return true;
    return false;
}

int on_x_error(Display* display, XErrorEvent* event) {
    if (is_own(display)) {
        t_last_error = event->error_code;
        return 0;
    }
    if (g_previous_handler != nullptr) return g_previous_handler(display, event);
    return 0;
}

// Xlib's default handler of a lost connection ends the process. For this library's own
// connections it returns, and the connection's exit handler marks the connection lost.
int on_x_io_error(Display* display) {
    if (is_own(display)) return 0;
    if (g_previous_io_handler != nullptr) return g_previous_io_handler(display);
    return 0;
}

// A connection of this library, closed when it goes.
class Connection {
  public:
    Connection() {
        std::call_once(g_handler_once, [] {
            g_previous_handler = XSetErrorHandler(on_x_error);
            g_previous_io_handler = XSetIOErrorHandler(on_x_io_error);
        });
        {
            std::lock_guard setup(base::x_setup_lock());
            display_ = XOpenDisplay(nullptr);
            if (display_ == nullptr) return;
            // Both extensions of this library are set up here, never first where they are used.
            int event_base = 0, error_base = 0, major = 0, minor = 0;
            has_test_ = XTestQueryExtension(display_, &event_base, &error_base, &major, &minor) != 0;
            has_record_ = XRecordQueryVersion(display_, &major, &minor) != 0;
        }
        // A server that goes away must not end the process: the call fails and the caller sees it.
        XSetIOErrorExitHandler(
            display_, [](Display*, void* lost) { *static_cast<bool*>(lost) = true; }, &lost_);
        for (Display*& slot : t_own_displays) {
            if (slot == nullptr) {
                slot = display_;
                break;
            }
        }
    }
    ~Connection() {
        if (display_ == nullptr) return;
        {
            std::lock_guard setup(base::x_setup_lock());
            XCloseDisplay(display_);
        }
        for (Display*& slot : t_own_displays)
            if (slot == display_) slot = nullptr;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* get() const { return display_; }
    explicit operator bool() const { return display_ != nullptr; }

    // Waits until the server has handled every request; true when none of them failed.
    bool sync_ok() const {
        t_last_error = 0;
        XSync(display_, False);
        return t_last_error == 0 && !lost_;
    }

    bool lost() const { return lost_; }
    bool has_test() const { return has_test_; }
    bool has_record() const { return has_record_; }

  private:
    Display* display_ = nullptr;
    bool has_test_ = false;
    bool has_record_ = false;
    bool lost_ = false;  // the server has gone
};

// --- the keyboard map -----------------------------------------------------------------------

// The server's current keyboard map: XKB's groups and levels, else the core map's two groups.
x11::Keymap read_keymap(Display* display) {
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (XkbQueryExtension(display, &opcode, &event, &error, &major, &minor)) {
        if (XkbDescPtr xkb = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd)) {
            std::vector<x11::Keymap::Groups> keys;
            for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
                x11::Keymap::Groups groups;
                const int group_count = XkbKeyNumGroups(xkb, code);
                for (int g = 0; g < group_count; ++g) {
                    const int width = XkbKeyGroupWidth(xkb, code, g);
                    std::vector<std::uint32_t> levels;
                    levels.reserve(static_cast<std::size_t>(std::max(width, 0)));
                    for (int level = 0; level < width; ++level)
                        levels.push_back(static_cast<std::uint32_t>(XkbKeySymEntry(xkb, code, level, g)));
                    groups.push_back(std::move(levels));
                }
                keys.push_back(std::move(groups));
            }
            const auto first = static_cast<std::uint32_t>(xkb->min_key_code);
            XkbFreeKeyboard(xkb, 0, True);
            return x11::Keymap(first, std::move(keys));
        }
    }
    int min_code = 0, max_code = 0, per_code = 0;
    XDisplayKeycodes(display, &min_code, &max_code);
    if (max_code < min_code) return {};
    KeySym* syms =
        XGetKeyboardMapping(display, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per_code);
    if (syms == nullptr) return {};
    std::vector<x11::Keymap::Groups> keys;
    for (int code = min_code; code <= max_code; ++code) {
        const KeySym* row = syms + static_cast<std::ptrdiff_t>(code - min_code) * per_code;
        x11::Keymap::Groups groups;
        for (int g = 0; g + 1 < per_code && g < 4; g += 2)
            groups.push_back({static_cast<std::uint32_t>(row[g]), static_cast<std::uint32_t>(row[g + 1])});
        keys.push_back(std::move(groups));
    }
    XFree(syms);
    return x11::Keymap(static_cast<std::uint32_t>(min_code), std::move(keys));
}

// The listener's map, followed through every change the server announces; other threads read a
// copy of it.
struct ListenerKeymap {
    std::mutex mutex;
    std::optional<x11::Keymap> shared;
    std::atomic<std::uint64_t> generation{0};
};
ListenerKeymap g_keymap;

void publish_keymap(const x11::Keymap& keymap) {
    {
        std::lock_guard lock(g_keymap.mutex);
        g_keymap.shared = keymap;
    }
    g_keymap.generation.fetch_add(1);
}

// Asks for the events that announce a new keyboard map; the event code of XKB's, if any.
std::optional<int> follow_keymap_changes(Display* display) {
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &event, &error, &major, &minor)) return std::nullopt;
    const unsigned int wanted = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
    XkbSelectEvents(display, XkbUseCoreKbd, wanted, wanted);
    return event;
}

bool announces_new_keymap(const XEvent& event, std::optional<int> xkb_event) {
    if (event.type == MappingNotify) return event.xmapping.request == MappingKeyboard;
    if (!xkb_event || event.type != *xkb_event) return false;
    const int kind = reinterpret_cast<const XkbAnyEvent&>(event).xkb_type;
    return kind == XkbNewKeyboardNotify || kind == XkbMapNotify;
}

// --- listening ------------------------------------------------------------------------------

// The callback slot: written by listen before recording starts, read on the listening thread.
HookCallback g_callback;

struct ListenState {
    std::mutex mutex;
    int stop_fd = -1;
    bool ready = false;
};
ListenState g_listen;

void mark_ready() {
    std::lock_guard lock(g_listen.mutex);
    g_listen.ready = true;
}

// The closure of the recording: the listening thread's own copy of the keyboard map.
void on_record(XPointer closure, XRecordInterceptData* data) {
    if (data->category == XRecordStartOfData) {
        mark_ready();
    } else if (data->category == XRecordFromServer && g_callback) {
        const std::size_t size = std::size_t{data->data_len} * 4;
        const auto& keymap = *reinterpret_cast<const x11::Keymap*>(closure);
        if (auto decoded = x11::decode_device_event(data->data, size, keymap)) {
            HookEvent event{decoded->kind, std::chrono::system_clock::now(), decoded->platform_code,
                            decoded->position_code, 0};
            try {
                g_callback(event);
            } catch (...) {
                // An exception must not unwind through Xlib's C frames.
            }
        }
    }
    XRecordFreeData(data);
}

// libXtst frees its state of an enabled context when the last reply of the recording arrives; a
// server that goes away never sends it, which a leak checker would report on every such loss.
bool enable_context(Display* data, XRecordContext context, const x11::Keymap& keymap) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler unreported;
#endif
    auto* closure = reinterpret_cast<XPointer>(const_cast<x11::Keymap*>(&keymap));
    return XRecordEnableContextAsync(data, context, on_record, closure) != 0;
}

// What the listening thread follows besides the recording: the control connection, where the
// server announces keyboard-map changes, and the map the recording reads keys with.
struct Followed {
    const Connection* control = nullptr;
    std::optional<int> xkb_event;
    x11::Keymap* keymap = nullptr;
};

// Takes the control connection's events; a new keyboard map replaces the old one.
void take_control_events(const Followed& followed) {
    Display* display = followed.control->get();
    bool changed = false;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        changed |= announces_new_keymap(event, followed.xkb_event);
    }
    if (!changed) return;
    *followed.keymap = read_keymap(display);
    publish_keymap(*followed.keymap);
}

// Blocks until stop_listening writes the event counter (true) or the server goes (false).
bool serve(const Connection* data, int stop_fd, const Followed& followed = {}) {
    Display* data_display = data != nullptr ? data->get() : nullptr;
    std::array<pollfd, 3> fds{};
    fds[0].fd = stop_fd;
    fds[0].events = POLLIN;
    fds[1].fd = data_display != nullptr ? ConnectionNumber(data_display) : -1;  // -1: ignored
    fds[1].events = POLLIN;
    fds[2].fd = followed.control != nullptr ? ConnectionNumber(followed.control->get()) : -1;
    fds[2].events = POLLIN;
    for (;;) {
        if (data_display != nullptr) XRecordProcessReplies(data_display);
        if (followed.control != nullptr) take_control_events(followed);
        if (data != nullptr && data->lost()) return false;
        if (followed.control != nullptr && followed.control->lost()) return false;
        if (poll(fds.data(), fds.size(), -1) < 0) continue;  // EINTR
        if ((fds[0].revents & POLLIN) != 0) return true;
        if ((fds[1].revents & (POLLHUP | POLLERR)) != 0) return false;
        if ((fds[2].revents & (POLLHUP | POLLERR)) != 0) return false;
    }
}

base::Result<void, HookListenError> record(bool keys, bool mouse, int stop_fd) {
    using E = HookListenError::Kind;
    // The recording reads keys through this map up to its last reply, which may come while the
    // data connection closes: the map outlives both connections.
    x11::Keymap keymap;
    Connection control;
    Connection data;
    if (!control || !data) return base::make_unexpected(HookListenError{E::MissingDisplayError, 0});
    if (!control.has_record() || !data.has_record())
        return base::make_unexpected(HookListenError{E::XRecordExtensionError, 0});

    XRecordRange* range = XRecordAllocRange();
    if (range == nullptr) return base::make_unexpected(HookListenError{E::RecordContextError, 0});
    range->device_events.first = keys ? x11::kKeyPress : x11::kButtonPress;
    range->device_events.last = mouse ? x11::kMotionNotify : x11::kKeyRelease;
    XRecordClientSpec clients = XRecordAllClients;
    XRecordContext context = XRecordCreateContext(control.get(), 0, &clients, 1, &range, 1);
    XFree(range);
    // The context must exist on the server before the other connection enables it.
    if (context == 0 || !control.sync_ok())
        return base::make_unexpected(HookListenError{E::RecordContextError, 0});

    // Keys are read through the server's map as it is now and as it changes while listening.
    Followed followed{&control, follow_keymap_changes(control.get()), nullptr};
    keymap = read_keymap(control.get());
    followed.keymap = &keymap;
    publish_keymap(keymap);
    struct Unpublish {
        ~Unpublish() {
            std::lock_guard lock(g_keymap.mutex);
            g_keymap.shared.reset();
        }
    } unpublish;

    if (!enable_context(data.get(), context, keymap)) {
        XRecordFreeContext(control.get(), context);
        return base::make_unexpected(HookListenError{E::RecordContextEnablingError, 0});
    }
    XFlush(data.get());
    if (!serve(&data, stop_fd, followed))
        return base::make_unexpected(HookListenError{E::MissingDisplayError, 0});

    XRecordDisableContext(control.get(), context);
    XRecordFreeContext(control.get(), context);
    XSync(control.get(), False);
    return {};
}

bool has(const std::vector<HookKind>& kinds, HookKind kind) {
    for (HookKind k : kinds)
        if (k == kind) return true;
    return false;
}

// --- window lookup --------------------------------------------------------------------------

std::string latin1_to_utf8(const unsigned char* text, std::size_t size) {
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = text[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::optional<std::string> window_title(Display* display, Window window) {
    const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8_string = XInternAtom(display, "UTF8_STRING", False);
    for (Atom property : {net_wm_name, Atom{XA_WM_NAME}}) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* value = nullptr;
        if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &type, &format,
                               &count, &after, &value) != Success)
            continue;
        std::optional<std::string> title;
        if (value != nullptr && format == 8) {
            if (type == utf8_string)
                title = std::string(reinterpret_cast<const char*>(value), count);
            else if (type == XA_STRING)
                title = latin1_to_utf8(value, count);
        }
        if (value != nullptr) XFree(value);
        if (title) return title;
    }
    return std::nullopt;
}

std::optional<std::string> window_class(Display* display, Window window, bool instance) {
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint) == 0) return std::nullopt;
    std::optional<std::string> out;
    const char* text = instance ? hint.res_name : hint.res_class;
    if (text != nullptr) out = std::string(text);
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
    return out;
}

bool has_property(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* value = nullptr;
    const bool found = XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &type,
                                          &format, &count, &after, &value) == Success &&
                       type != None;
    if (value != nullptr) XFree(value);
    return found;
}

std::vector<Window> children_of(Display* display, Window window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> out;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return out;
    out.assign(children, children + count);
    if (children != nullptr) XFree(children);
    return out;
}

// Top-level application windows, topmost first: the root's children, or for a window manager's
// frame the client window inside it (the one with WM_STATE).
std::vector<Window> top_level_windows(Display* display) {
    const Atom wm_state = XInternAtom(display, "WM_STATE", False);
    std::vector<Window> out;
    auto stacked = children_of(display, DefaultRootWindow(display));
    for (auto it = stacked.rbegin(); it != stacked.rend(); ++it) {
        Window window = *it;
        if (!has_property(display, window, wm_state) && !has_property(display, window, XA_WM_NAME)) {
            for (Window child : children_of(display, window)) {
                if (has_property(display, child, wm_state)) {
                    window = child;
                    break;
                }
            }
        }
        out.push_back(window);
    }
    return out;
}

bool is_viewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
    return attributes.map_state == IsViewable;
}

char32_t lower_unicode(char32_t c) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (utf8 == locale_t{} || c > 0x10FFFF) return c;
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
}

std::optional<Window> find_window(Display* display, const WindowTarget& target) {
    if (target.handle) return static_cast<Window>(*target.handle);
    const auto windows = top_level_windows(display);
    // By class first (instance or class name), then by the exact title.
    std::optional<Window> exact;
    for (Window w : windows) {
        if (window_class(display, w, false) == target.name || window_class(display, w, true) == target.name) {
            exact = w;
            break;
        }
    }
    if (!exact) {
        for (Window w : windows) {
            if (window_title(display, w) == target.name) {
                exact = w;
                break;
            }
        }
    }
    if (exact && is_viewable(display, *exact)) return exact;
    for (Window w : windows) {
        if (!is_viewable(display, w)) continue;
        const auto title = window_title(display, w);
        if (title && x11::title_contains(*title, target.name, lower_unicode)) return w;
    }
    return std::nullopt;
}

// --- posting --------------------------------------------------------------------------------

struct Place {
    Window root = 0;
    int left = 0;  // the window's origin on the root window
    int top = 0;
};

std::optional<Place> place_of(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) return std::nullopt;
    Place place;
    place.root = attributes.root;
    Window child = 0;
    if (!XTranslateCoordinates(display, window, attributes.root, 0, 0, &place.left, &place.top, &child))
        return std::nullopt;
    return place;
}

unsigned int button_mask(unsigned int button) {
    if (button < 1 || button > 5) return 0;
    return static_cast<unsigned int>(Button1Mask) << (button - 1);
}

// A window under the point (x, y) of `top`, with the point in its own coordinates, and the child
// below it on the way down (an event's subwindow).
struct Landing {
    Window window = 0;
    Window subwindow = None;
    int x = 0;
    int y = 0;
};

// The windows under the point from `top` down to the deepest mapped one (toolkits put their
// widgets in child windows), as real pointer input passes them.
std::vector<Landing> path_of(Display* display, Window top, int x, int y) {
    std::vector<Landing> path{{top, None, x, y}};
    Window child = None;
    int dx = 0;
    int dy = 0;
    if (!XTranslateCoordinates(display, top, top, x, y, &dx, &dy, &child)) child = None;
    // A window tree is finite, but a hostile one must not keep the frame loop here.
    while (child != None && path.size() < 64) {
        Landing& above = path.back();
        Window below = None;
        if (!XTranslateCoordinates(display, above.window, child, above.x, above.y, &dx, &dy, &below)) break;
        above.subwindow = child;
        path.push_back({child, None, dx, dy});
        child = below;
    }
    return path;
}

// Where an event of `mask` at the point lands, as the server delivers real input: the deepest
// window under it, or the nearest of its ancestors that some client listens to for the event.
Landing landing_of(Display* display, const std::vector<Landing>& path, long mask) {
    for (std::size_t i = path.size(); i-- > 0;) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, path[i].window, &attributes) == 0) continue;
        if ((attributes.all_event_masks & mask) != 0) return path[i];
        if ((attributes.do_not_propagate_mask & mask) != 0) break;
    }
    Landing top = path.front();  // nobody listens: the window itself, as asked
    top.subwindow = None;
    return top;
}

// The fields pointer events share: a `type` event for the window `at` of the point (x, y) of the
// posted-to window at `place`.
template <class Event>
void aim(Event& e, int type, Display* display, const Place& place, const Landing& at, int x, int y) {
    e.type = type;
    e.display = display;
    e.window = at.window;
    e.root = place.root;
    e.subwindow = at.subwindow;
    e.time = CurrentTime;
    e.x = at.x;
    e.y = at.y;
    e.x_root = place.left + x;
    e.y_root = place.top + y;
    e.same_screen = True;
}

bool send_button(Display* display, Window window, const Place& place, unsigned int button, bool press, int x,
                 int y) {
    const long mask = press ? ButtonPressMask : ButtonReleaseMask;
    const Landing landing = landing_of(display, path_of(display, window, x, y), mask);
    XEvent event{};
    XButtonEvent& b = event.xbutton;
    aim(b, press ? ButtonPress : ButtonRelease, display, place, landing, x, y);
    b.state = press ? 0 : button_mask(button);  // a release carries the button it ends
    b.button = button;
    return XSendEvent(display, landing.window, False, mask, &event) != 0;
}

// What a real pointer gives the windows under the point as it comes there from outside the
// window (`arriving`) or moves on: each window on the way down an EnterNotify, top first, then
// a MotionNotify at the point; or each a LeaveNotify, deepest first. Toolkits press their
// buttons only for a pointer that entered them.
bool send_crossing(Display* display, Window window, const Place& place, int x, int y, bool arriving) {
    const std::vector<Landing> path = path_of(display, window, x, y);
    const auto crossing = [&](const Landing& at, bool deepest) {
        XEvent event{};
        XCrossingEvent& c = event.xcrossing;
        aim(c, arriving ? EnterNotify : LeaveNotify, display, place, at, x, y);
        c.mode = NotifyNormal;
        c.detail = deepest ? NotifyNonlinear : NotifyNonlinearVirtual;
        const long mask = arriving ? EnterWindowMask : LeaveWindowMask;
        return XSendEvent(display, at.window, False, mask, &event) != 0;
    };
    if (!arriving) {
        for (std::size_t i = path.size(); i-- > 0;)
            if (!crossing(path[i], i + 1 == path.size())) return false;
        return true;
    }
    for (std::size_t i = 0; i < path.size(); ++i)
        if (!crossing(path[i], i + 1 == path.size())) return false;
    const Landing landing = landing_of(display, path, PointerMotionMask);
    XEvent event{};
    aim(event.xmotion, MotionNotify, display, place, landing, x, y);
    event.xmotion.is_hint = NotifyNormal;
    return XSendEvent(display, landing.window, False, PointerMotionMask, &event) != 0;
}

base::Result<void, SimulateError> fail() {
    return base::make_unexpected(SimulateError{});
}

base::Result<void, SimulateError> post_key(Display* display, Window window, const Place& place,
                                           const HookKey& key, bool press) {
    if (key.kind == HookKey::Kind::Raw) return fail();
    const auto keycode = read_keymap(display).keycode_for(key);
    if (!keycode) return fail();
    XEvent event{};
    XKeyEvent& k = event.xkey;
    k.type = press ? KeyPress : KeyRelease;
    k.display = display;
    k.window = window;
    k.root = place.root;
    k.subwindow = None;
    k.time = CurrentTime;
    k.keycode = *keycode;
    k.same_screen = True;
    if (XSendEvent(display, window, False, press ? KeyPressMask : KeyReleaseMask, &event) == 0) return fail();
    return {};
}

base::Result<void, SimulateError> post_button_at(Display* display, Window window, const Place& place,
                                                 HookButton button, double x, double y, bool press) {
    if (button.kind == HookButton::Kind::Unknown) return fail();
    const auto x_button = x11::x_button_of(button);
    if (!x_button) return fail();
    const int cx = std::max(0, x11::clamp_coordinate(x));
    const int cy = std::max(0, x11::clamp_coordinate(y));
    // A press comes with the pointer's arrival at the point, a release with its moving on.
    const bool sent = press ? send_crossing(display, window, place, cx, cy, true) &&
                                  send_button(display, window, place, *x_button, true, cx, cy)
                            : send_button(display, window, place, *x_button, false, cx, cy) &&
                                  send_crossing(display, window, place, cx, cy, false);
    const Status status = sent ? 1 : 0;
    base::out::line("TAPIX: result: {}", status);
    if (status == 0) return fail();
    return {};
}

base::Result<void, SimulateError> post_move(Display* display, Window window, const Place& place, double x,
                                            double y) {
    // Screen coordinates, made the window's own.
    const int cx = x11::clamp_coordinate(x) - place.left, cy = x11::clamp_coordinate(y) - place.top;
    XEvent event{};
    aim(event.xmotion, MotionNotify, display, place, Landing{window, None, cx, cy}, cx, cy);
    event.xmotion.is_hint = NotifyNormal;
    if (XSendEvent(display, window, False, PointerMotionMask, &event) == 0) return fail();
    return {};
}

bool fits_i16(std::int64_t value) {
    return value >= -32768 && value <= 32767;
}

std::uint64_t magnitude(std::int64_t value) {
    return value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                     : static_cast<std::uint64_t>(value);
}

base::Result<void, SimulateError> post_wheel(Display* display, Window window, const Place& place,
                                             Wheel wheel) {
    // One button click per notch: deltas beyond the 16-bit range would flood the window.
    if (!fits_i16(wheel.delta_x) || !fits_i16(wheel.delta_y)) return fail();
    Window root = 0;
    Window child = 0;
    int root_x = 0;
    int root_y = 0;
    int x = 0;
    int y = 0;
    unsigned int mask = 0;
    XQueryPointer(display, window, &root, &child, &root_x, &root_y, &x, &y, &mask);
    // Vertical before horizontal, as the Windows back end posts them.
    const std::array<std::pair<std::uint32_t, std::uint64_t>, 2> turns = {{
        {x11::vertical_wheel_button(wheel.delta_y), magnitude(wheel.delta_y)},
        {x11::horizontal_wheel_button(wheel.delta_x), magnitude(wheel.delta_x)},
    }};
    for (const auto& [button, count] : turns) {
        for (std::uint64_t i = 0; i < count; ++i) {
            if (!send_button(display, window, place, button, true, x, y) ||
                !send_button(display, window, place, button, false, x, y))
                return fail();
        }
    }
    return {};
}

// --- injection ------------------------------------------------------------------------------

bool fake_click(Display* display, unsigned int button, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) {
        if (XTestFakeButtonEvent(display, button, True, CurrentTime) == 0) return false;
        if (XTestFakeButtonEvent(display, button, False, CurrentTime) == 0) return false;
    }
    return true;
}

}  // namespace

base::Result<void, HookListenError> listen(HookCallback callback, const std::vector<HookKind>& kinds) {
    g_callback = std::move(callback);
    const int stop_fd = eventfd(0, EFD_CLOEXEC);
    if (stop_fd < 0)
        return base::make_unexpected(HookListenError{HookListenError::Kind::RecordContextError, 0});
    {
        std::lock_guard lock(g_listen.mutex);
        g_listen.stop_fd = stop_fd;
        g_listen.ready = false;
    }
    const bool keys = has(kinds, HookKind::Keyboard);
    const bool mouse = has(kinds, HookKind::Mouse);
    base::Result<void, HookListenError> result;
    if (keys || mouse) {
        result = record(keys, mouse, stop_fd);
    } else {
        mark_ready();  // nothing to install: just wait
        (void)serve(nullptr, stop_fd);
    }
    {
        std::lock_guard lock(g_listen.mutex);
        g_listen.stop_fd = -1;
        g_listen.ready = false;
    }
    close(stop_fd);
    return result;
}

bool is_listening() {
    std::lock_guard lock(g_listen.mutex);
    return g_listen.stop_fd >= 0 && g_listen.ready;
}

bool stop_listening() {
    std::lock_guard lock(g_listen.mutex);
    if (g_listen.stop_fd < 0) return false;
    const std::uint64_t one = 1;
    return write(g_listen.stop_fd, &one, sizeof one) == static_cast<ssize_t>(sizeof one);
}

bool is_on_keymap(const HookKey& key) {
    {
        std::lock_guard lock(g_keymap.mutex);
        if (g_keymap.shared) return g_keymap.shared->has(key);
    }
    Connection connection;
    return connection && read_keymap(connection.get()).has(key);
}

std::uint64_t keymap_generation() {
    return g_keymap.generation.load();
}

base::Result<void, SimulateError> simulate(const InputEventKind& event) {
    Connection connection;
    if (!connection) return fail();
    Display* display = connection.get();
    if (!connection.has_test()) return fail();

    std::optional<x11::Keymap> keymap;
    auto key = [&](const HookKey& k, bool press) {
        if (!keymap) keymap = read_keymap(display);
        const auto keycode = keymap->keycode_for(k);
        return keycode && XTestFakeKeyEvent(display, *keycode, press ? True : False, CurrentTime) != 0;
    };
    auto button = [&](HookButton b, bool press) {
        const auto x_button = x11::x_button_of(b);
        return x_button && XTestFakeButtonEvent(display, *x_button, press ? True : False, CurrentTime) != 0;
    };
    const bool sent = std::visit(
        base::Overloaded{
            [&](const ev::KeyDown& e) { return key(e.key, true); },
            [&](const ev::KeyUp& e) { return key(e.key, false); },
            [&](const ev::ButtonDown& e) { return button(e.button, true); },
            [&](const ev::ButtonUp& e) { return button(e.button, false); },
            [](const ButtonPressAt&) { return false; },
            [](const ButtonReleaseAt&) { return false; },
            [&](const MouseMove& e) {
                const int screen = DefaultScreen(display);
                if (DisplayWidth(display, screen) == 0 || DisplayHeight(display, screen) == 0) return false;
                return XTestFakeMotionEvent(display, screen, x11::clamp_coordinate(e.x),
                                            x11::clamp_coordinate(e.y), CurrentTime) != 0;
            },
            [&](const Wheel& e) {
                // Horizontal first; each delta is checked just before its own turn.
                if (e.delta_x != 0) {
                    if (!fits_i16(e.delta_x)) return false;
                    if (!fake_click(display, x11::horizontal_wheel_button(e.delta_x), magnitude(e.delta_x)))
                        return false;
                }
                if (e.delta_y != 0) {
                    if (!fits_i16(e.delta_y)) return false;
                    if (!fake_click(display, x11::vertical_wheel_button(e.delta_y), magnitude(e.delta_y)))
                        return false;
                }
                return true;
            },
        },
        event);
    // Waiting for the server makes the event part of the input stream before this returns.
    if (!connection.sync_ok() || !sent) return fail();
    return {};
}

base::Result<void, SimulateError> post_event_to_window(const InputEventKind& event,
                                                       const WindowTarget& target) {
    Connection connection;
    if (!connection) return fail();
    Display* display = connection.get();
    const auto window = find_window(display, target);
    if (!window) return fail();
    t_last_error = 0;
    const auto place = place_of(display, *window);
    if (!place || t_last_error != 0) return fail();  // not a window (any more)

    const auto result =
        std::visit(base::Overloaded{
                       [&](const ev::KeyDown& e) { return post_key(display, *window, *place, e.key, true); },
                       [&](const ev::KeyUp& e) { return post_key(display, *window, *place, e.key, false); },
                       [](const ev::ButtonDown&) { return fail(); },
                       [](const ev::ButtonUp&) { return fail(); },
                       [&](const ButtonPressAt& e) {
                           return post_button_at(display, *window, *place, e.button, e.x, e.y, true);
                       },
                       [&](const ButtonReleaseAt& e) {
                           return post_button_at(display, *window, *place, e.button, e.x, e.y, false);
                       },
                       [&](const MouseMove& e) { return post_move(display, *window, *place, e.x, e.y); },
                       [&](const Wheel& e) { return post_wheel(display, *window, *place, e); },
                   },
                   event);
    if (!connection.sync_ok() || !result) return fail();
    return {};
}

}  // namespace tapix
