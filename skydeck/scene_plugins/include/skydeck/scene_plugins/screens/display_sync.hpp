#pragma once
// The real desktop rearranged to match the screens in the space: screens at about the same height
// form a row, rows go top to bottom and screens left to right, and each shown monitor is moved so
// that leaving one monitor's edge enters the one beside it in the space.
#include <cstdint>
#include <optional>
#include <span>

#include "common_qov/monitor_system.hpp"
#include "engine/system.hpp"
#include "engine/transform.hpp"
#include "skydeck/data/triggers.hpp"
#include "skydeck/data/video_renderer_info.hpp"
#include "skydeck/scene_plugins/resources.hpp"

namespace skydeck::screens {

// One screen: the id of the source it shows and its translation's x and y in the space.
struct ScreenPosition {
    std::uint32_t id = 0;
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const ScreenPosition&) const = default;
};

// Moves the desktop's monitors to the arrangement of `screens` through `system`. Monitors that
// no screen shows keep their place, and the shown ones go to their right. Prints each step. The
// result of applying the positions, or none when fewer than two screens show a connected
// monitor (then nothing changes).
std::optional<bool> sync_display_positions(std::span<const ScreenPosition> screens,
                                           common_qov::MonitorSystem& system);

// The desktop's monitors (the world's `MonitorSystemRef`, else the platform's) moved to the
// screens' arrangement.
void observe_sync_display_positions_trigger(
    engine::On<data::SyncDisplayPositionsTrigger> trigger,
    engine::Query<const data::VideoRendererInfo&, const engine::Transform&> screens,
    engine::Option<engine::Res<MonitorSystemRef>> monitors);

}  // namespace skydeck::screens
