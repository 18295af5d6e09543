// Virtual displays through RandR. A display is, in this order of choice:
// - a virtual output of the X server (the dummy driver's DUMMYn, a driver's VIRTUALn) that drives
//   nothing, given a mode of the display's name and switched on to the right of the rightmost
//   monitor;
// - else a RandR 1.5 monitor of the display's name laid over a part of the screen grown for it,
//   which window managers, Xinerama clients and screen capture treat like any monitor.
// The screen grows as far as the new display needs; its size before the first growth is kept on
// the root window, so removing the displays (also those of an earlier run) gives it back, and
// after any removal the screen is as large as what remains, at the dpi it had.
// The library's own headers come first: Xlib's macros (None, Status) would break them.
#include "virtual_displays_x11.hpp"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>
#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "base/log.hpp"
#include "common_qov/x11_monitors.hpp"

namespace nuvikcore {

namespace {

namespace x11 = common_qov::x11;

constexpr const char* kScreenSizeProperty = "_NUVIKXR_SCREEN_SIZE";

template <class T, auto Free>
struct XFreeWith {
    void operator()(T* p) const {
        if (p) Free(p);
    }
};
using ResourcesPtr =
    std::unique_ptr<XRRScreenResources, XFreeWith<XRRScreenResources, XRRFreeScreenResources>>;
using OutputPtr = std::unique_ptr<XRROutputInfo, XFreeWith<XRROutputInfo, XRRFreeOutputInfo>>;
using CrtcPtr = std::unique_ptr<XRRCrtcInfo, XFreeWith<XRRCrtcInfo, XRRFreeCrtcInfo>>;
using MonitorsPtr = std::unique_ptr<XRRMonitorInfo, XFreeWith<XRRMonitorInfo, XRRFreeMonitors>>;
using ModeInfoPtr = std::unique_ptr<XRRModeInfo, XFreeWith<XRRModeInfo, XRRFreeModeInfo>>;

using Size = x11::ScreenSize;
using x11::at_density;

struct Rect {
    long x = 0;
    long y = 0;
    long width = 0;
    long height = 0;
    long right() const { return x + width; }
    long bottom() const { return y + height; }
};

bool is_virtual_output_name(std::string_view name) {
    auto starts = [&](std::string_view prefix) {
        return name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix;
    };
    return starts("DUMMY") || starts("VIRTUAL") || starts("Virtual");
}

std::string mode_name(const XRRModeInfo& mode) {
    return mode.name != nullptr ? std::string(mode.name, mode.nameLength) : std::string();
}

const XRRModeInfo* find_mode(const XRRScreenResources& resources, RRMode id) {
    for (int i = 0; i < resources.nmode; ++i)
        if (resources.modes[i].id == id) return &resources.modes[i];
    return nullptr;
}

// Plain timings with short blanking; the pixel clock is chosen so that the mode's rate is
// exactly the one asked for.
std::optional<XRRModeInfo> timings(std::uint32_t width, std::uint32_t height, std::uint32_t rate) {
    XRRModeInfo mode{};
    mode.width = width;
    mode.height = height;
    mode.hSyncStart = width + 48;
    mode.hSyncEnd = width + 80;
    mode.hTotal = width + 160;
    mode.vSyncStart = height + 3;
    mode.vSyncEnd = height + 9;
    mode.vTotal = height + std::max<std::uint32_t>(30, height / 40);
    const unsigned long long clock = 1ull * mode.hTotal * mode.vTotal * rate;
    if (clock > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;  // the protocol's field is 32 bits
    mode.dotClock = static_cast<unsigned long>(clock);
    mode.modeFlags = RR_HSyncPositive | RR_VSyncPositive;
    return mode;
}

// One operation of the maker on its own connection: what was done so far, and how to undo it.
class Session {
  public:
    explicit Session(std::unique_ptr<x11::Connection> connection, std::string refused_step)
        : connection_(std::move(connection)), refused_step_(std::move(refused_step)) {
        display_ = connection_->get();
        root_ = DefaultRootWindow(display_);
    }
    ~Session() { undo_all(); }

    Display* display() const { return display_; }
    Window root() const { return root_; }

    // True for the step a test asked to be refused: its request is sent in a form the server
    // must refuse.
    bool spoiled(std::string_view step) const { return !refused_step_.empty() && refused_step_ == step; }

    // Sends one step's requests and waits for the server's answer. On a refusal everything done
    // so far is undone and the text names the step.
    std::optional<std::string> step(const std::string& step, const std::function<bool()>& request,
                                    std::function<void()> undo = {}) {
        connection_->sync();  // an earlier error is not this step's
        const bool answered = request();
        const XErrorEvent error = connection_->sync();
        if (error.error_code != 0 || !answered) {
            undo_all();
            return fmt::format("the X server refused to {}: {}", step,
                               error.error_code != 0 ? connection_->describe(error) : "the request failed");
        }
        if (undo) undo_.push_back(std::move(undo));
        return std::nullopt;
    }
    // What was made stays.
    void keep() { undo_.clear(); }
    void undo_all() {
        for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
            (*it)();
            connection_->sync();
        }
        undo_.clear();
    }

    ResourcesPtr resources() const { return ResourcesPtr(XRRGetScreenResourcesCurrent(display_, root_)); }

    Size screen() const {
        Size size;
        Window root = None;
        int x = 0;
        int y = 0;
        unsigned width = 0;
        unsigned height = 0;
        unsigned border = 0;
        unsigned depth = 0;
        if (XGetGeometry(display_, root_, &root, &x, &y, &width, &height, &border, &depth)) {
            size.width = static_cast<int>(width);
            size.height = static_cast<int>(height);
        }
        // The connection was opened for this operation: its millimetres are the current ones
        // unless this session changed the size.
        size.width_mm = mm_known_ ? width_mm_ : DisplayWidthMM(display_, DefaultScreen(display_));
        size.height_mm = mm_known_ ? height_mm_ : DisplayHeightMM(display_, DefaultScreen(display_));
        return size;
    }

    bool set_screen(const Size& size, bool spoil) {
        XRRSetScreenSize(display_, root_, spoil ? 0 : size.width, size.height, size.width_mm, size.height_mm);
        mm_known_ = true;
        width_mm_ = size.width_mm;
        height_mm_ = size.height_mm;
        return true;
    }

    std::optional<Size> recorded_screen() const {
        Atom property = XInternAtom(display_, kScreenSizeProperty, True);
        if (property == None) return std::nullopt;
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, root_, property, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data) != Success)
            return std::nullopt;
        std::optional<Size> size;
        if (data != nullptr && type == XA_CARDINAL && format == 32 && count == 4) {
            const auto* values = reinterpret_cast<const unsigned long*>(data);
            size = Size{static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
                        static_cast<int>(values[3])};
        }
        if (data != nullptr) XFree(data);
        return size;
    }

    bool record_screen(const Size& size, bool spoil) {
        const long values[4] = {size.width, size.height, size.width_mm, size.height_mm};
        XChangeProperty(display_, root_, XInternAtom(display_, kScreenSizeProperty, False), XA_CARDINAL,
                        spoil ? 7 : 32, PropModeReplace, reinterpret_cast<const unsigned char*>(values), 4);
        return true;
    }

    void forget_recorded_screen() {
        Atom property = XInternAtom(display_, kScreenSizeProperty, True);
        if (property != None) XDeleteProperty(display_, root_, property);
    }

  private:
    std::unique_ptr<x11::Connection> connection_;
    std::string refused_step_;
    Display* display_ = nullptr;
    Window root_ = None;
    std::vector<std::function<void()>> undo_;
    bool mm_known_ = false;
    int width_mm_ = 0;
    int height_mm_ = 0;
};

// Everything that shows a picture: the CRTCs in use and the RandR 1.5 monitors.
std::vector<Rect> shown_rects(Session& session, const XRRScreenResources& resources) {
    std::vector<Rect> rects;
    for (int i = 0; i < resources.ncrtc; ++i) {
        CrtcPtr crtc(XRRGetCrtcInfo(session.display(), const_cast<XRRScreenResources*>(&resources),
                                    resources.crtcs[i]));
        if (crtc && crtc->mode != None && crtc->width > 0 && crtc->height > 0)
            rects.push_back({crtc->x, crtc->y, crtc->width, crtc->height});
    }
    if (x11::has_randr_1_5(session.display())) {
        int count = 0;
        MonitorsPtr monitors(XRRGetMonitors(session.display(), session.root(), True, &count));
        for (int i = 0; monitors && i < count; ++i) {
            const XRRMonitorInfo& m = monitors.get()[i];
            if (m.width > 0 && m.height > 0) rects.push_back({m.x, m.y, m.width, m.height});
        }
    }
    return rects;
}

struct FreeOutput {
    RROutput output = None;
    RRCrtc crtc = None;
    std::string name;
};

// A virtual output that drives nothing, with a CRTC that drives nothing.
std::optional<FreeOutput> free_virtual_output(Session& session, XRRScreenResources& resources) {
    for (int i = 0; i < resources.noutput; ++i) {
        OutputPtr info(XRRGetOutputInfo(session.display(), &resources, resources.outputs[i]));
        if (!info || info->crtc != None) continue;
        std::string name(info->name, static_cast<std::size_t>(info->nameLen));
        if (!is_virtual_output_name(name)) continue;
        for (int c = 0; c < info->ncrtc; ++c) {
            CrtcPtr crtc(XRRGetCrtcInfo(session.display(), &resources, info->crtcs[c]));
            if (crtc && crtc->mode == None && crtc->noutput == 0)
                return FreeOutput{resources.outputs[i], info->crtcs[c], name};
        }
    }
    return std::nullopt;
}

struct MadeOutput {
    RROutput output = None;
    RRCrtc crtc = None;
    RRMode mode = None;
    std::uint32_t id = 0;
};

std::vector<MadeOutput> made_outputs(Session& session, XRRScreenResources& resources) {
    std::vector<MadeOutput> made;
    for (int i = 0; i < resources.noutput; ++i) {
        OutputPtr info(XRRGetOutputInfo(session.display(), &resources, resources.outputs[i]));
        if (!info || info->crtc == None) continue;
        CrtcPtr crtc(XRRGetCrtcInfo(session.display(), &resources, info->crtc));
        if (!crtc || crtc->mode == None) continue;
        const XRRModeInfo* mode = find_mode(resources, crtc->mode);
        if (mode == nullptr || !x11::made_display_name(mode_name(*mode))) continue;
        made.push_back(
            {resources.outputs[i], info->crtc, crtc->mode, static_cast<std::uint32_t>(resources.outputs[i])});
    }
    return made;
}

std::vector<x11::OutputlessMonitor> made_monitors(Session& session) {
    std::vector<x11::OutputlessMonitor> made;
    for (auto& monitor : x11::outputless_monitors(session.display()))
        if (x11::made_display_name(monitor.name)) made.push_back(std::move(monitor));
    return made;
}

class X11VirtualDisplays final : public VirtualDisplays {
  public:
    explicit X11VirtualDisplays(std::string refused_step) : refused_step_(std::move(refused_step)) {}

    bool can_make() override {
        auto session = open();
        if (!session) {
            base::log::info(kVirtualDisplayTarget, "{}", session.error());
            return false;
        }
        Session& s = **session;
        ResourcesPtr resources = s.resources();
        if (!resources) return false;
        int min_w = 0, min_h = 0, max_w = 0, max_h = 0;
        XRRGetScreenSizeRange(s.display(), s.root(), &min_w, &min_h, &max_w, &max_h);
        long rightmost = 0;
        for (const auto& rect : shown_rects(s, *resources)) rightmost = std::max(rightmost, rect.right());
        // Every display goes to the right of the rest: the screen must be able to grow there.
        if (max_w <= rightmost) return false;
        return free_virtual_output(s, *resources).has_value() || x11::has_randr_1_5(s.display());
    }

    base::Result<std::uint32_t, std::string> add(const DisplayRequest& request) override {
        auto session = open();
        if (!session) return base::make_unexpected(session.error());
        Session& s = **session;
        const std::string full_name = x11::made_display_full_name(request.name);
        auto failed = [&](const std::string& why) {
            return base::make_unexpected(
                fmt::format("the virtual display \"{}\" was not made: {}", request.name, why));
        };
        ResourcesPtr resources = s.resources();
        if (!resources) return failed("the X server lists no screen resources (RandR)");
        if (auto in_use = name_in_use(s, *resources, full_name)) return failed(*in_use);

        // To the right of the rightmost monitor, top-aligned with it.
        Rect place{0, 0, request.width, request.height};
        for (const auto& rect : shown_rects(s, *resources)) {
            if (rect.right() > place.x) {
                place.x = rect.right();
                place.y = rect.y;
            }
        }
        place.y = std::max(place.y, 0L);
        const Size before = s.screen();
        int min_w = 0, min_h = 0, max_w = 0, max_h = 0;
        XRRGetScreenSizeRange(s.display(), s.root(), &min_w, &min_h, &max_w, &max_h);
        const long need_w = std::max<long>(before.width, place.right());
        const long need_h = std::max<long>(before.height, place.bottom());
        if (need_w > max_w || need_h > max_h)
            return failed(fmt::format(
                "the screen would have to grow to {} x {}, and this X server's largest is {} x {}", need_w,
                need_h, max_w, max_h));

        auto free_output = free_virtual_output(s, *resources);
        auto mode = timings(request.width, request.height, request.refresh_rate);
        if (!free_output && !x11::has_randr_1_5(s.display()))
            return failed("this X server has no free virtual output and no RandR 1.5 monitors");
        if (!mode && !x11::has_randr_1_5(s.display()))
            return failed(fmt::format("{} x {} at {} Hz is beyond what a RandR mode can carry", request.width,
                                      request.height, request.refresh_rate));

        if (need_w != before.width || need_h != before.height) {
            if (!s.recorded_screen()) {
                if (auto refused = s.step(
                        "record the screen's size",
                        [&] { return s.record_screen(before, s.spoiled("record the screen's size")); },
                        [&s] { s.forget_recorded_screen(); }))
                    return failed(*refused);
            }
            const Size grown = at_density(static_cast<int>(need_w), static_cast<int>(need_h), before);
            if (auto refused = s.step(
                    "grow the screen", [&] { return s.set_screen(grown, s.spoiled("grow the screen")); },
                    [&s, before] { s.set_screen(before, false); }))
                return failed(*refused);
        }

        std::uint32_t id = 0;
        if (free_output && mode) {
            auto made = switch_on(s, *free_output, *mode, full_name, place);
            if (!made) return failed(made.error());
            id = *made;
        } else {
            auto made = lay_monitor(s, full_name, place, before);
            if (!made) return failed(made.error());
            id = *made;
        }
        s.keep();
        base::log::info(kVirtualDisplayTarget,
                        "Made the virtual display \"{}\" ({} x {} at {} Hz, {} + {}): id {}", request.name,
                        request.width, request.height, request.refresh_rate, place.x, place.y, id);
        return id;
    }

    base::Result<void, std::string> remove(std::uint32_t id) override {
        auto session = open();
        if (!session) return base::make_unexpected(session.error());
        Session& s = **session;
        ResourcesPtr resources = s.resources();
        if (!resources)
            return base::make_unexpected(std::string("the X server lists no screen resources (RandR)"));
        bool found = false;
        std::optional<std::string> error;
        for (const auto& made : made_outputs(s, *resources)) {
            if (made.id != id) continue;
            found = true;
            error = switch_off(s, *resources, made);
        }
        for (const auto& monitor : made_monitors(s)) {
            if (monitor.id != id) continue;
            found = true;
            error = take_away(s, monitor);
        }
        if (!found) {
            base::log::info(kVirtualDisplayTarget,
                            "Monitor {} is no virtual display of nuvikcore; it is left as it is", id);
            return {};
        }
        if (!error) error = give_back_screen(s);
        if (error)
            return base::make_unexpected(
                fmt::format("the virtual display {} was not removed: {}", id, *error));
        base::log::info(kVirtualDisplayTarget, "Removed the virtual display {}", id);
        return {};
    }

    base::Result<void, std::string> remove_all() override {
        auto session = open();
        // Without an X server there is nothing this library could have made.
        if (!session) return {};
        Session& s = **session;
        ResourcesPtr resources = s.resources();
        if (!resources) return {};
        std::optional<std::string> first_error;
        auto note = [&](std::optional<std::string> error) {
            if (error && !first_error) first_error = std::move(error);
        };
        for (const auto& made : made_outputs(s, *resources)) note(switch_off(s, *resources, made));
        for (const auto& monitor : made_monitors(s)) note(take_away(s, monitor));
        // Modes of displays that were switched off by hand are this library's too.
        resources = s.resources();
        if (resources) note(forget_unused_modes(s, *resources, std::nullopt));
        note(give_back_screen(s));
        if (first_error)
            return base::make_unexpected("not every virtual display was removed: " + *first_error);
        return {};
    }

    std::vector<std::uint32_t> ids() override {
        std::vector<std::uint32_t> ids;
        auto session = open();
        if (!session) return ids;
        Session& s = **session;
        if (ResourcesPtr resources = s.resources())
            for (const auto& made : made_outputs(s, *resources)) ids.push_back(made.id);
        for (const auto& monitor : made_monitors(s)) ids.push_back(monitor.id);
        return ids;
    }

  private:
    base::Result<std::unique_ptr<Session>, std::string> open() {
        auto connection = x11::Connection::open();
        if (!connection)
            return base::make_unexpected(std::string("there is no X display to make virtual displays on"));
        if (!x11::has_randr_1_5(connection->get())) {
            int event_base = 0;
            int error_base = 0;
            if (!XRRQueryExtension(connection->get(), &event_base, &error_base))
                return base::make_unexpected(std::string("the X server has no RandR"));
        }
        return std::make_unique<Session>(std::move(connection), refused_step_);
    }

    // Why the name cannot be taken, or none.
    static std::optional<std::string> name_in_use(Session& s, XRRScreenResources& resources,
                                                  const std::string& full_name) {
        const std::string taken = "a display of that name exists already";
        for (const auto& made : made_outputs(s, resources)) {
            const XRRModeInfo* mode = find_mode(resources, made.mode);
            if (mode != nullptr && mode_name(*mode) == full_name) return taken;
        }
        for (const auto& monitor : x11::outputless_monitors(s.display()))
            if (monitor.name == full_name) return taken;
        // A mode of that name that nothing shows (its display was switched off by hand) goes.
        return forget_unused_modes(s, resources, full_name);
    }

    // Destroys this library's modes that no CRTC shows (only the one of `name` when given).
    static std::optional<std::string> forget_unused_modes(Session& s, XRRScreenResources& resources,
                                                          const std::optional<std::string>& name) {
        std::vector<RRMode> shown;
        for (int i = 0; i < resources.ncrtc; ++i) {
            CrtcPtr crtc(XRRGetCrtcInfo(s.display(), &resources, resources.crtcs[i]));
            if (crtc && crtc->mode != None) shown.push_back(crtc->mode);
        }
        for (int i = 0; i < resources.nmode; ++i) {
            const XRRModeInfo& mode = resources.modes[i];
            const std::string full = mode_name(mode);
            if (!x11::made_display_name(full) || (name && full != *name)) continue;
            if (std::find(shown.begin(), shown.end(), mode.id) != shown.end()) continue;
            for (int o = 0; o < resources.noutput; ++o) {
                OutputPtr info(XRRGetOutputInfo(s.display(), &resources, resources.outputs[o]));
                if (!info ||
                    std::find(info->modes, info->modes + info->nmode, mode.id) == info->modes + info->nmode)
                    continue;
                const RROutput output = resources.outputs[o];
                if (auto refused = s.step("take the mode from the output", [&] {
                        return XRRDeleteOutputMode(s.display(), output, mode.id), true;
                    }))
                    return refused;
            }
            if (auto refused =
                    s.step("destroy the mode", [&] { return XRRDestroyMode(s.display(), mode.id), true; }))
                return refused;
            s.keep();
        }
        return std::nullopt;
    }

    static base::Result<std::uint32_t, std::string> switch_on(Session& s, const FreeOutput& free,
                                                              const XRRModeInfo& timing,
                                                              const std::string& full_name,
                                                              const Rect& place) {
        ModeInfoPtr info(XRRAllocModeInfo(full_name.c_str(), static_cast<int>(full_name.size())));
        const char* info_name = info->name;
        const unsigned info_name_length = info->nameLength;
        *info = timing;
        info->name = const_cast<char*>(info_name);
        info->nameLength = info_name_length;
        RRMode mode = None;
        if (auto refused = s.step(
                "create the mode",
                [&] {
                    mode = XRRCreateMode(s.display(), s.spoiled("create the mode") ? None : s.root(),
                                         info.get());
                    return true;
                },
                [&s, &mode] {
                    if (mode != None) XRRDestroyMode(s.display(), mode);
                }))
            return base::make_unexpected(*refused);
        const RROutput output = free.output;
        if (auto refused = s.step(
                "give the output " + free.name + " the mode",
                [&] {
                    return XRRAddOutputMode(s.display(), output,
                                            s.spoiled("give the output the mode") ? None : mode),
                           true;
                },
                [&s, output, &mode] { XRRDeleteOutputMode(s.display(), output, mode); }))
            return base::make_unexpected(*refused);
        ResourcesPtr resources = s.resources();
        if (!resources)
            return base::make_unexpected(std::string("the X server lists no screen resources (RandR)"));
        RROutput outputs[1] = {output};
        const RRCrtc crtc = free.crtc;
        if (auto refused = s.step(
                "switch on the output " + free.name,
                [&] {
                    return XRRSetCrtcConfig(
                               s.display(), resources.get(), crtc, CurrentTime, static_cast<int>(place.x),
                               static_cast<int>(place.y), mode,
                               s.spoiled("switch on the output") ? Rotation{0} : Rotation{RR_Rotate_0},
                               outputs, 1) == RRSetConfigSuccess;
                },
                [&s, crtc] {
                    ResourcesPtr now = s.resources();
                    if (now)
                        XRRSetCrtcConfig(s.display(), now.get(), crtc, CurrentTime, 0, 0, None, RR_Rotate_0,
                                         nullptr, 0);
                }))
            return base::make_unexpected(*refused);
        // The undo steps hold `mode` by reference: it must outlive them, so the caller keeps or
        // undoes before this returns.
        const std::uint32_t id = static_cast<std::uint32_t>(output);
        ResourcesPtr after = s.resources();
        bool shown = false;
        if (after)
            for (const auto& made : made_outputs(s, *after)) shown = shown || made.id == id;
        if (!shown) {
            s.undo_all();
            return base::make_unexpected(
                fmt::format("the X server did not switch on the output {}", free.name));
        }
        s.keep();
        return id;
    }

    static base::Result<std::uint32_t, std::string> lay_monitor(Session& s, const std::string& full_name,
                                                                const Rect& place, const Size& screen) {
        const Atom name = XInternAtom(s.display(), full_name.c_str(), False);
        const Size mm = at_density(static_cast<int>(place.width), static_cast<int>(place.height), screen);
        XRRMonitorInfo* monitor = XRRAllocateMonitor(s.display(), 0);
        if (monitor == nullptr) return base::make_unexpected(std::string("out of memory"));
        monitor->name = s.spoiled("lay the monitor over the new area") ? None : name;
        monitor->primary = False;
        monitor->automatic = False;
        monitor->x = static_cast<int>(place.x);
        monitor->y = static_cast<int>(place.y);
        monitor->width = static_cast<int>(place.width);
        monitor->height = static_cast<int>(place.height);
        monitor->mwidth = mm.width_mm;
        monitor->mheight = mm.height_mm;
        auto refused = s.step(
            "lay the monitor over the new area",
            [&] { return XRRSetMonitor(s.display(), s.root(), monitor), true; },
            [&s, name] { XRRDeleteMonitor(s.display(), s.root(), name); });
        XRRFreeMonitors(monitor);
        if (refused) return base::make_unexpected(*refused);
        const std::uint32_t id = x11::outputless_monitor_id(name);
        if (!x11::find_outputless_monitor(s.display(), id)) {
            s.undo_all();
            return base::make_unexpected(std::string("the X server did not keep the monitor"));
        }
        return id;
    }

    static std::optional<std::string> switch_off(Session& s, XRRScreenResources& resources,
                                                 const MadeOutput& made) {
        if (auto refused = s.step("switch off the output", [&] {
                return XRRSetCrtcConfig(s.display(), &resources, made.crtc, CurrentTime, 0, 0, None,
                                        RR_Rotate_0, nullptr, 0) == RRSetConfigSuccess;
            }))
            return refused;
        s.keep();
        if (auto refused = s.step("take the mode from the output", [&] {
                return XRRDeleteOutputMode(s.display(), made.output, made.mode), true;
            }))
            return refused;
        if (auto refused =
                s.step("destroy the mode", [&] { return XRRDestroyMode(s.display(), made.mode), true; }))
            return refused;
        return std::nullopt;
    }

    static std::optional<std::string> take_away(Session& s, const x11::OutputlessMonitor& monitor) {
        auto refused = s.step("take the monitor away", [&] {
            return XRRDeleteMonitor(s.display(), s.root(), monitor.name_atom), true;
        });
        s.keep();
        return refused;
    }

    // The screen as large as what remains on it: the size it had before this library grew it
    // when that is what remains, else at its dpi (the kept size's, which no rounding of the
    // sizes in between has moved).
    static std::optional<std::string> give_back_screen(Session& s) {
        const auto recorded = s.recorded_screen();
        ResourcesPtr resources = s.resources();
        if (!resources) return std::string("the X server lists no screen resources (RandR)");
        int min_w = 0, min_h = 0, max_w = 0, max_h = 0;
        XRRGetScreenSizeRange(s.display(), s.root(), &min_w, &min_h, &max_w, &max_h);
        long width = min_w;
        long height = min_h;
        for (const auto& rect : shown_rects(s, *resources)) {
            width = std::max(width, rect.right());
            height = std::max(height, rect.bottom());
        }
        const Size now = s.screen();
        if (width != now.width || height != now.height) {
            const Size target =
                recorded && width == recorded->width && height == recorded->height
                    ? *recorded
                    : at_density(static_cast<int>(width), static_cast<int>(height), recorded.value_or(now));
            if (auto refused = s.step("shrink the screen", [&] { return s.set_screen(target, false); }))
                return refused;
        }
        if (recorded && made_outputs(s, *resources).empty() && made_monitors(s).empty()) {
            if (auto refused =
                    s.step("forget the screen's size", [&] { return s.forget_recorded_screen(), true; }))
                return refused;
        }
        s.keep();
        return std::nullopt;
    }

    std::string refused_step_;
};

}  // namespace

std::unique_ptr<VirtualDisplays> x11_virtual_displays(std::string refused_step) {
    return std::make_unique<X11VirtualDisplays>(std::move(refused_step));
}

std::unique_ptr<VirtualDisplays> platform_virtual_displays() {
    return x11_virtual_displays({});
}

}  // namespace nuvikcore
