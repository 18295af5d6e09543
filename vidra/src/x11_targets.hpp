#pragma once
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <optional>
#include <vector>

#include "vidra/targets.hpp"

namespace vidra::detail {

struct MonitorRect {
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
};

// The desktop rectangle of a RandR output, or of a RandR 1.5 monitor without an output by its
// monitor id; none when it is gone or shows nothing.
std::optional<MonitorRect> monitor_rect(Display* display, RROutput output);

std::vector<CaptureTarget> list_monitors(Display* display);
std::vector<CaptureTarget> list_windows(Display* display);

}  // namespace vidra::detail
