// Monitors through RandR: each connected output with a CRTC is a monitor, its id the output's XID;
// then each RandR 1.5 monitor without an output, its id by the rule of x11_monitors.hpp.
// Display-settings changes are staged per CRTC and applied together, like the Win32 flags ask.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "common_qov/edid_name.hpp"
#include "common_qov/monitor_system.hpp"
#include "common_qov/x11_monitors.hpp"
#include "monitor_read_x11.hpp"

namespace common_qov {

namespace {

using ConnectionPtr = std::unique_ptr<x11::Connection>;

ConnectionPtr open_display() { return x11::Connection::open(); }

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
    if (XRRGetOutputProperty(display, output, edid_atom, 0, 256, False, False, AnyPropertyType, &type, &format,
                             &count, &after, &data) != Success || data == nullptr)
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
    if (query == ResourcesQuery::Current &&
        std::any_of(outputs.begin(), outputs.end(), [](const auto& o) { return !o.connected && o.crtc != 0; }))
        return read_monitors(display, ResourcesQuery::Probe);
    std::vector<MonitorInfo> result;
    for (auto& output : outputs)
        if (output.monitor) result.push_back(*output.monitor);
    for (auto& monitor : outputless_monitor_infos(display, outputs)) result.push_back(std::move(monitor));
    return result;
}

namespace {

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
    std::optional<DisplayDevice> display_device(std::uint32_t index) override {
        auto display = open_display();
        if (!display) return std::nullopt;
        ResourcesPtr resources(screen_resources(display->get(), x11::ResourcesQuery::Current));
        if (!resources) return std::nullopt;
        auto outputs = read_outputs(display->get(), *resources);
        if (index >= outputs.size()) return std::nullopt;
        const OutputState& output = outputs[index];
        DisplayDevice device;
        device.name = output.name;
        device.description = output.monitor && output.monitor->friendly_name ? *output.monitor->friendly_name
                                                                              : "RandR output " + output.name;
        device.state_flags = output.monitor ? kDisplayDeviceAttachedToDesktop : 0;
        return device;
    }

    std::optional<DisplayMode> current_settings(const std::string& device_name) override {
        auto display = open_display();
        if (!display) return std::nullopt;
        ResourcesPtr resources(screen_resources(display->get(), x11::ResourcesQuery::Current));
        if (!resources) return std::nullopt;
        for (auto& output : read_outputs(display->get(), *resources)) {
            if (output.name != device_name || !output.monitor) continue;
            DisplayMode mode;
            mode.x = output.monitor->x;
            mode.y = output.monitor->y;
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
    // Moves every staged output's CRTC. X has no negative coordinates, so the whole arrangement
    // is shifted to start at 0, 0, keeping the monitors where they are relative to each other.
    std::int32_t apply_locked() {
        auto staged = std::move(staged_);
        staged_.clear();
        if (staged.empty()) return kDispChangeSuccessful;
        auto display = open_display();
        if (!display) return kDispChangeFailed;
        Window root = DefaultRootWindow(display->get());
        ResourcesPtr resources(screen_resources(display->get(), x11::ResourcesQuery::Current));
        if (!resources) return kDispChangeFailed;

        struct Placement {
            RRCrtc crtc;
            std::int64_t x, y;
            std::uint32_t width, height;
        };
        std::vector<Placement> placements;
        for (auto& output : read_outputs(display->get(), *resources)) {
            if (!output.monitor) continue;
            auto wanted = staged.find(output.name);
            std::int64_t x = wanted != staged.end() ? wanted->second.first : output.monitor->x;
            std::int64_t y = wanted != staged.end() ? wanted->second.second : output.monitor->y;
            placements.push_back({output.crtc, x, y, output.monitor->width, output.monitor->height});
        }
        if (placements.empty()) return kDispChangeSuccessful;
        std::int64_t min_x = placements[0].x, min_y = placements[0].y, max_x = 0, max_y = 0;
        for (auto& p : placements) {
            min_x = std::min(min_x, p.x);
            min_y = std::min(min_y, p.y);
        }
        for (auto& p : placements) {
            p.x -= min_x;
            p.y -= min_y;
            max_x = std::max(max_x, p.x + p.width);
            max_y = std::max(max_y, p.y + p.height);
        }
        int min_w = 0, min_h = 0, max_w = 0, max_h = 0;
        XRRGetScreenSizeRange(display->get(), root, &min_w, &min_h, &max_w, &max_h);
        if (max_x > max_w || max_y > max_h) return kDispChangeBadMode;

        display->sync();  // earlier errors are not this change's
        XGrabServer(display->get());
        int width_mm = DisplayWidthMM(display->get(), DefaultScreen(display->get()));
        int height_mm = DisplayHeightMM(display->get(), DefaultScreen(display->get()));
        int screen_w = std::max(static_cast<int>(max_x), min_w), screen_h = std::max(static_cast<int>(max_y), min_h);
        int cur_w = DisplayWidth(display->get(), DefaultScreen(display->get()));
        int cur_h = DisplayHeight(display->get(), DefaultScreen(display->get()));
        // Grow the screen before moving CRTCs into the new area; shrink it after.
        if (screen_w > cur_w || screen_h > cur_h)
            XRRSetScreenSize(display->get(), root, std::max(screen_w, cur_w), std::max(screen_h, cur_h),
                             width_mm, height_mm);
        Status status = Success;
        for (auto& p : placements) {
            CrtcPtr crtc(XRRGetCrtcInfo(display->get(), resources.get(), p.crtc));
            if (!crtc) {
                status = BadValue;
                continue;
            }
            Status moved = XRRSetCrtcConfig(display->get(), resources.get(), p.crtc, CurrentTime,
                                            static_cast<int>(p.x), static_cast<int>(p.y), crtc->mode, crtc->rotation,
                                            crtc->outputs, crtc->noutput);
            if (moved != Success) status = moved;
        }
        if (screen_w != cur_w || screen_h != cur_h)
            XRRSetScreenSize(display->get(), root, screen_w, screen_h, width_mm, height_mm);
        XUngrabServer(display->get());
        const bool refused = display->sync().error_code != 0;
        return status == Success && !refused ? kDispChangeSuccessful : kDispChangeFailed;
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
