#pragma once
// Observer events that the shell raises and the screens, popups and the UI link answer.
#include <cstdint>
#include <string>
#include <vector>

#include "common_qov/data/ar_space_display_setup.hpp"
#include "records/rendering_window.hpp"

namespace skydeck::data {

struct ShowPopupTrigger {
    std::string text;
};

// Show this monitor or window as a screen (a screen of the same id is replaced in place).
struct ActivateMonitorTrigger {
    records::RenderingWindow window;
};
// Remove every screen showing a source of this id.
struct DeactivateMonitorTrigger {
    records::RenderingWindow window;
};
// A saved layout: one screen per state, each showing one of the monitors.
struct ActivateArSpaceDisplaySetupTrigger {
    std::string name;
    std::vector<common_qov::ArDisplaySetupState> states;
    std::vector<records::RenderingWindow> monitors;
};
// The monitors as a grid of rows by columns.
struct ActivateFixedDisplaySetupTrigger {
    std::vector<records::RenderingWindow> monitors;
    std::int32_t rows = 0;
    std::int32_t columns = 0;
};
// Arrange the screens that exist as a grid again.
struct ResetDisplaysTrigger {};
// Move the desktop's monitors to match the screens' arrangement in the space.
struct SyncDisplayPositionsTrigger {};
// Put the camera in front of the middle of all screens.
struct ZoomOutCameraTrigger {};

}  // namespace skydeck::data
