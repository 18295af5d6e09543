// Monitors through RandR: each connected output with a CRTC is a monitor, its id the output's XID;
// then each RandR 1.5 monitor without an output, its id by the rule of x11_monitors.hpp.
// Display-settings changes are staged and applied together, like the Win32 flags ask, with the
// result Windows gives: the primary keeps its place and windows stay on their monitors.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "common_qov/edid_name.hpp"
#include "common_qov/monitor_system.hpp"
#include "common_qov/x11_monitors.hpp"
#include "monitor_read_x11.hpp"
#include "window_follow_x11.hpp"

namespace common_qov {

namespace {

using ConnectionPtr = std::unique_ptr<x11::Connection>;

ConnectionPtr open_display() {
    return x11::Connection::open();
}

template <class T, auto Free>
struct XFree_ {
    void operator()(T* p) const {
        if (p) Free(p);
    }
};
using ResourcesPtr = std::unique_ptr<XRRScreenResources, XFree_<XRRScreenResources, XRRFreeScreenResources>>;
using OutputPtr = std::unique_ptr<XRROutputInfo, XFree_<XRROutputInfo, XRRFreeOutputInfo>>;
using CrtcPtr = std::unique_ptr<XRRCrtcInfo, XFree_<XRRCrtcInfo, XRRFreeCrtcInfo>>;

XRRScreenResources* screen_resources(Display* display, x11::ResourcesQuery query) {
    return query == x11::ResourcesQuery::Probe
               ? XRRGetScreenResources(display, DefaultRootWindow(display))
               : XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
}

std::uint32_t rotation_degrees(Rotation rotation) {
    if (rotation & RR_Rotate_90) return 90;
    if (rotation & RR_Rotate_180) return 180;
    if (rotation & RR_Rotate_270) return 270;
    return 0;
}

float refresh_of(const XRRScreenResources& resources, RRMode mode_id) {
    for (int i = 0; i < resources.nmode; ++i) {
        const XRRModeInfo& mode = resources.modes[i];
        if (mode.id != mode_id) continue;
        double total = static_cast<double>(mode.hTotal) * static_cast<double>(mode.vTotal);
        if (mode.modeFlags & RR_DoubleScan) total *= 2.0;
        if (mode.modeFlags & RR_Interlace) total /= 2.0;
        return total > 0.0 ? static_cast<float>(static_cast<double>(mode.dotClock) / total) : 0.0f;
    }
    return 0.0f;
}

// The monitor's product name from the EDID's display-name descriptor (tag 0xFC), when present,
// made valid UTF-8 here where it enters.
std::optional<std::string> edid_name(Display* display, RROutput output) {
    Atom edid_atom = XInternAtom(display, "EDID", True);
    if (edid_atom == None) return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XRRGetOutputProperty(display, output, edid_atom, 0, 256, False, False, AnyPropertyType, &type,
                             &format, &count, &after, &data) != Success ||
        data == nullptr)
        return std::nullopt;
    std::optional<std::string> name;
    if (format == 8) name = edid_display_name(std::span<const std::uint8_t>(data, count));
    XFree(data);
    return name;
}

// Scale from the Xft.dpi resource (96 dpi is 1.0).
float scale_of(Display* display) {
    const char* resources = XResourceManagerString(display);
    if (resources == nullptr) return 1.0f;
    const char* key = std::strstr(resources, "Xft.dpi:");
    if (key == nullptr) return 1.0f;
    double dpi = std::strtod(key + 8, nullptr);
    return dpi > 0.0 ? static_cast<float>(dpi / 96.0) : 1.0f;
}

// An output that the companion library switched on for a virtual display: its mode carries the
// display's name.
std::optional<std::string> made_display_of_mode(const XRRScreenResources& resources, RRMode mode_id) {
    for (int i = 0; i < resources.nmode; ++i) {
        const XRRModeInfo& mode = resources.modes[i];
        if (mode.id == mode_id && mode.name != nullptr)
            return x11::made_display_name(x11::as_utf8(std::string_view(mode.name, mode.nameLength)));
    }
    return std::nullopt;
}

struct OutputState {
    RROutput output = 0;
    std::string name;
    bool connected = false;
    RRCrtc crtc = 0;
    std::optional<MonitorInfo> monitor;  // set when it drives a CRTC
};

std::vector<OutputState> read_outputs(Display* display, XRRScreenResources& resources) {
    std::vector<OutputState> outputs;
    RROutput primary = XRRGetOutputPrimary(display, DefaultRootWindow(display));
    float scale = scale_of(display);
    for (int i = 0; i < resources.noutput; ++i) {
        OutputPtr info(XRRGetOutputInfo(display, &resources, resources.outputs[i]));
        if (!info) continue;
        OutputState state;
        state.output = resources.outputs[i];
        state.name.assign(info->name, static_cast<size_t>(info->nameLen));
        state.connected = info->connection == RR_Connected;
        state.crtc = info->crtc;
        if (state.connected && info->crtc != 0) {
            CrtcPtr crtc(XRRGetCrtcInfo(display, &resources, info->crtc));
            if (crtc) {
                MonitorInfo monitor;
                monitor.id = static_cast<std::uint32_t>(state.output);
                monitor.device_name = state.name;
                monitor.friendly_name = edid_name(display, state.output);
                if (auto made = made_display_of_mode(resources, crtc->mode)) monitor.friendly_name = made;
                monitor.x = crtc->x;
                monitor.y = crtc->y;
                monitor.width = crtc->width;
                monitor.height = crtc->height;
                monitor.rotation = rotation_degrees(crtc->rotation);
                monitor.scale_factor = scale;
                monitor.frequency = refresh_of(resources, crtc->mode);
                monitor.primary = state.output == primary;
                state.monitor = monitor;
            }
        }
        outputs.push_back(std::move(state));
    }
    return outputs;
}

// RandR 1.5 monitors without an output (the companion library's virtual displays where no output
// was free) are monitors too, after the outputs. They scan out nothing of their own: they take
// the primary output's rate (the fastest output's without a primary).
std::vector<MonitorInfo> outputless_monitor_infos(Display* display, const std::vector<OutputState>& outputs) {
    float rate = 0.0f;
    for (const auto& output : outputs)
        if (output.monitor) rate = std::max(rate, output.monitor->frequency);
    for (const auto& output : outputs)
        if (output.monitor && output.monitor->primary) rate = output.monitor->frequency;
    std::vector<MonitorInfo> monitors;
    const float scale = scale_of(display);
    for (const auto& found : x11::outputless_monitors(display)) {
        MonitorInfo monitor;
        monitor.id = found.id;
        monitor.device_name = found.name;
        monitor.friendly_name = x11::made_display_name(found.name).value_or(found.name);
        monitor.x = found.x;
        monitor.y = found.y;
        monitor.width = found.width;
        monitor.height = found.height;
        monitor.scale_factor = scale;
        monitor.frequency = rate;
        monitor.primary = found.primary;
        monitors.push_back(std::move(monitor));
    }
    return monitors;
}

}  // namespace

std::optional<std::vector<MonitorInfo>> x11::read_monitors(Display* display, ResourcesQuery query) {
    ResourcesPtr resources(screen_resources(display, query));
    if (!resources) return std::nullopt;
    const auto outputs = read_outputs(display, *resources);
    // An output switched on since the server last probed it reads as disconnected in the
    // current configuration (the dummy driver's outputs do): only a probe tells.
    if (query == ResourcesQuery::Current && std::any_of(outputs.begin(), outputs.end(), [](const auto& o) {
            return !o.connected && o.crtc != 0;
        }))
        return read_monitors(display, ResourcesQuery::Probe);
    std::vector<MonitorInfo> result;
    for (auto& output : outputs)
        if (output.monitor) result.push_back(*output.monitor);
    for (auto& monitor : outputless_monitor_infos(display, outputs)) result.push_back(std::move(monitor));
    return result;
}

namespace {

// A display that the settings can move: an output that drives a CRTC, or a RandR 1.5 monitor
// that no output drives. In the monitor list's order.
struct Movable {
    std::string name;
    RRCrtc crtc = 0;                                // an output's
    std::optional<x11::OutputlessMonitor> monitor;  // else this
    bool primary = false;
    x11::Area now;
    std::int64_t to_x = 0;
    std::int64_t to_y = 0;
};

std::vector<Movable> movables(Display* display, XRRScreenResources& resources) {
    std::vector<Movable> found;
    for (auto& output : read_outputs(display, resources)) {
        if (!output.monitor) continue;
        const MonitorInfo& m = *output.monitor;
        found.push_back(
            {output.name, output.crtc, std::nullopt, m.primary, {m.x, m.y, m.width, m.height}, m.x, m.y});
    }
    for (auto& monitor : x11::outputless_monitors(display)) {
        x11::Area now{monitor.x, monitor.y, monitor.width, monitor.height};
        found.push_back({monitor.name, 0, monitor, monitor.primary, now, now.x, now.y});
    }
    return found;
}

// Where Windows puts the displays for the positions asked: its primary monitor is the desktop's
// origin, so a position asked for it moves the others by the difference. Here the primary keeps
// its place; X has no negative coordinates, so where the others would go there, every display
// moves by one more step that brings the left-most and top-most to 0.
void place_as_windows_does(std::vector<Movable>& displays) {
    if (displays.empty()) return;
    auto primary = std::find_if(displays.begin(), displays.end(), [](const Movable& d) { return d.primary; });
    if (primary == displays.end()) primary = displays.begin();  // none set: the first, as RandR lists
    const std::int64_t dx = primary->now.x - primary->to_x, dy = primary->now.y - primary->to_y;
    std::int64_t left = std::numeric_limits<std::int64_t>::max(), top = left;
    for (auto& d : displays) {
        d.to_x += dx;
        d.to_y += dy;
        left = std::min(left, d.to_x);
        top = std::min(top, d.to_y);
    }
    for (auto& d : displays) {
        d.to_x -= std::min<std::int64_t>(left, 0);
        d.to_y -= std::min<std::int64_t>(top, 0);
    }
    // Outputs that show one CRTC (clones) go together, where the first of them goes.
    for (auto& d : displays) {
        if (d.crtc == 0) continue;
        auto first = std::find_if(displays.begin(), displays.end(),
                                  [&](const Movable& other) { return other.crtc == d.crtc; });
        d.to_x = first->to_x;
        d.to_y = first->to_y;
    }
}

class X11MonitorSystem final : public MonitorSystem {
  public:
    std::optional<std::vector<MonitorInfo>> monitors() override {
        auto display = open_display();
        if (!display) return std::nullopt;
        return x11::read_monitors(display->get(), x11::ResourcesQuery::Probe);
    }

    std::optional<MonitorInfo> monitor_at_point(std::int32_t x, std::int32_t y) override {
        auto all = monitors();
        if (!all) return std::nullopt;
        return monitor_containing(*all, x, y);
    }

    // The display settings take the configuration the server holds, without probing the outputs
    // (the renderer's frame thread calls them). An output switched on since its last probe reads
    // as off here: the monitor list's watch probes it as soon as it sees it come on.
    // The devices are every output, then the RandR 1.5 monitors that no output drives.
    std::optional<DisplayDevice> display_device(std::uint32_t index) override {
        auto display = open_display();
        if (!display) return std::nullopt;
        ResourcesPtr resources(screen_resources(display->get(), x11::ResourcesQuery::Current));
        if (!resources) return std::nullopt;
        auto outputs = read_outputs(display->get(), *resources);
        DisplayDevice device;
        if (index < outputs.size()) {
            const OutputState& output = outputs[index];
            device.name = output.name;
            device.description = output.monitor && output.monitor->friendly_name
                                     ? *output.monitor->friendly_name
                                     : "RandR output " + output.name;
            device.state_flags = output.monitor ? kDisplayDeviceAttachedToDesktop : 0;
            return device;
        }
        auto monitors = x11::outputless_monitors(display->get());
        if (index - outputs.size() >= monitors.size()) return std::nullopt;
        const auto& monitor = monitors[index - outputs.size()];
        device.name = monitor.name;
        device.description = x11::made_display_name(monitor.name).value_or(monitor.name);
        device.state_flags = kDisplayDeviceAttachedToDesktop;
        return device;
    }

    std::optional<DisplayMode> current_settings(const std::string& device_name) override {
        auto display = open_display();
        if (!display) return std::nullopt;
        ResourcesPtr resources(screen_resources(display->get(), x11::ResourcesQuery::Current));
        if (!resources) return std::nullopt;
        for (const auto& d : movables(display->get(), *resources)) {
            if (d.name != device_name) continue;
            DisplayMode mode;
            mode.x = static_cast<std::int32_t>(d.now.x);
            mode.y = static_cast<std::int32_t>(d.now.y);
            return mode;
        }
        return std::nullopt;
    }

    std::int32_t change_settings(const std::string& device_name, const DisplayMode& mode,
                                 std::uint32_t flags) override {
        std::lock_guard lock(mutex_);
        if (!(mode.fields & kDmPosition)) return kDispChangeSuccessful;
        staged_[device_name] = {mode.x, mode.y};
        if (flags & kCdsNoReset) return kDispChangeSuccessful;
        return apply_locked();
    }

    std::int32_t apply_stored_settings(std::uint32_t) override {
        std::lock_guard lock(mutex_);
        return apply_locked();
    }

  private:
    // Moves the staged displays as Windows would (`place_as_windows_does`), each top-level window
    // with the monitor it is on, and gives the screen the size of the displays at its dpi.
    std::int32_t apply_locked() {
        auto staged = std::move(staged_);
        staged_.clear();
        if (staged.empty()) return kDispChangeSuccessful;
        auto connection = open_display();
        if (!connection) return kDispChangeFailed;
        Display* display = connection->get();
        const Window root = DefaultRootWindow(display);
        ResourcesPtr resources(screen_resources(display, x11::ResourcesQuery::Current));
        if (!resources) return kDispChangeFailed;

        std::vector<Movable> displays = movables(display, *resources);
        for (auto& d : displays) {
            if (auto wanted = staged.find(d.name); wanted != staged.end()) {
                d.to_x = wanted->second.first;
                d.to_y = wanted->second.second;
            }
        }
        place_as_windows_does(displays);
        std::int64_t right = 0, bottom = 0;
        bool moves = false;
        for (const auto& d : displays) {
            right = std::max(right, d.to_x + d.now.width);
            bottom = std::max(bottom, d.to_y + d.now.height);
            moves = moves || d.to_x != d.now.x || d.to_y != d.now.y;
        }
        const int screen = DefaultScreen(display);
        const x11::ScreenSize current{DisplayWidth(display, screen), DisplayHeight(display, screen),
                                      DisplayWidthMM(display, screen), DisplayHeightMM(display, screen)};
        int min_w = 0, min_h = 0, max_w = 0, max_h = 0;
        XRRGetScreenSizeRange(display, root, &min_w, &min_h, &max_w, &max_h);
        if (right > max_w || bottom > max_h) return kDispChangeBadMode;
        const x11::ScreenSize size = x11::at_density(std::max(static_cast<int>(right), min_w),
                                                     std::max(static_cast<int>(bottom), min_h), current);
        if (!moves && size.width == current.width && size.height == current.height)
            return kDispChangeSuccessful;

        std::vector<x11::MonitorMove> monitor_moves;
        monitor_moves.reserve(displays.size());
        for (const auto& d : displays) monitor_moves.push_back({d.now, d.to_x, d.to_y});

        connection->sync();  // earlier errors are not this change's
        XGrabServer(display);
        // Windows are read with the server held, so none moves between this and the change.
        const x11::WindowFollow windows = x11::WindowFollow::plan(display, monitor_moves);
        // Grow the screen before moving CRTCs into the new area; shrink it after.
        if (size.width > current.width || size.height > current.height) {
            const auto grown = x11::at_density(std::max(size.width, current.width),
                                               std::max(size.height, current.height), current);
            XRRSetScreenSize(display, root, grown.width, grown.height, grown.width_mm, grown.height_mm);
        }
        Status status = Success;
        std::vector<RRCrtc> moved_crtcs;
        for (const auto& d : displays) {
            if (d.to_x == d.now.x && d.to_y == d.now.y) continue;
            if (d.monitor) {
                move_monitor(display, root, *d.monitor, d.to_x, d.to_y);
                continue;
            }
            if (std::find(moved_crtcs.begin(), moved_crtcs.end(), d.crtc) != moved_crtcs.end()) continue;
            moved_crtcs.push_back(d.crtc);
            CrtcPtr crtc(XRRGetCrtcInfo(display, resources.get(), d.crtc));
            if (!crtc) {
                status = BadValue;
                continue;
            }
            Status moved = XRRSetCrtcConfig(display, resources.get(), d.crtc, CurrentTime,
                                            static_cast<int>(d.to_x), static_cast<int>(d.to_y), crtc->mode,
                                            crtc->rotation, crtc->outputs, crtc->noutput);
            if (moved != Success) status = moved;
        }
        if (size.width != current.width || size.height != current.height)
            XRRSetScreenSize(display, root, size.width, size.height, size.width_mm, size.height_mm);
        const bool refused = connection->sync().error_code != 0;
        windows.move_unmanaged(display);
        XUngrabServer(display);
        windows.ask_window_manager(display);
        (void)connection->sync();  // a window gone meanwhile is no failure of the change
        return status == Success && !refused ? kDispChangeSuccessful : kDispChangeFailed;
    }

    // A RandR 1.5 monitor without outputs is set anew under its name at its new place (the server
    // refuses a name that is taken, so the old one goes first).
    static void move_monitor(Display* display, Window root, const x11::OutputlessMonitor& monitor,
                             std::int64_t x, std::int64_t y) {
        XRRMonitorInfo* info = XRRAllocateMonitor(display, 0);
        if (info == nullptr) return;
        XRRDeleteMonitor(display, root, monitor.name_atom);
        info->name = monitor.name_atom;
        info->primary = monitor.primary ? True : False;
        info->automatic = False;
        info->x = static_cast<int>(x);
        info->y = static_cast<int>(y);
        info->width = static_cast<int>(monitor.width);
        info->height = static_cast<int>(monitor.height);
        info->mwidth = static_cast<int>(monitor.width_mm);
        info->mheight = static_cast<int>(monitor.height_mm);
        XRRSetMonitor(display, root, info);
        XRRFreeMonitors(info);
    }

    std::mutex mutex_;
    std::map<std::string, std::pair<std::int32_t, std::int32_t>> staged_;
};

}  // namespace

MonitorSystem& platform_monitor_system() {
    static X11MonitorSystem system;
    return system;
}

}  // namespace common_qov
