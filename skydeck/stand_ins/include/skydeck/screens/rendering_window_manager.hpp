#pragma once
// The screens as far as the shell needs them: each activated monitor or window becomes an
// entity with `VideoRendererInfo` and a transform, placed in a row. This stand-in captures
// and draws nothing; the screens subsystem replaces it.
#include "common_qov/data/rendering_window.hpp"
#include "engine/app.hpp"
#include "engine/transform.hpp"
#include "skydeck/data/triggers.hpp"
#include "skydeck/data/video_renderer_info.hpp"

namespace skydeck::screens {

using data::VideoRendererInfo;

void observe_activate_monitor(engine::On<data::ActivateMonitorTrigger> trigger, engine::World& world);
void observe_deactivate_monitor(engine::On<data::DeactivateMonitorTrigger> trigger, engine::World& world);
void observe_activate_ar_space_display_setup(engine::On<data::ActivateArSpaceDisplaySetupTrigger> trigger,
                                             engine::World& world);
void observe_activate_fixed_display_setup(engine::On<data::ActivateFixedDisplaySetupTrigger> trigger,
                                          engine::World& world);

struct RenderingWindowManagerPlugin {
    void build(engine::App& app);
};

}  // namespace skydeck::screens
