#include "skydeck/screens/rendering_window_manager.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/out.hpp"
#include "engine/query.hpp"
#include "jsonio/jsonio.hpp"
#include "lodex/persistent.hpp"
#include "skydeck/data/app_state.hpp"

namespace skydeck::screens {
namespace {

using common_qov::RenderingWindow;

// The longer side follows the field of view: 6 units at 45 degrees.
glm::vec2 screen_size(engine::World& world, const RenderingWindow& window) {
    float fov = 45.0f;
    if (auto* settings = world.get_resource<lodex::Persistent<data::AppSettings>>(); settings && settings->is_loaded())
        fov = settings->get().camera_fov_angle;
    float longer = fov / 45.0f * 6.0f;
    float w = static_cast<float>(window.width), h = static_cast<float>(window.height);
    if (w <= 0.0f || h <= 0.0f) return {longer, longer * 9.0f / 16.0f};
    return w >= h ? glm::vec2{longer, longer * h / w} : glm::vec2{longer * w / h, longer};
}

engine::Transform to_engine(const common_qov::Transform& t) {
    engine::Transform out;
    out.translation = {t.translation.x, t.translation.y, t.translation.z};
    out.rotation = glm::quat(t.rotation.w, t.rotation.x, t.rotation.y, t.rotation.z);
    out.scale = {t.scale.x, t.scale.y, t.scale.z};
    return out;
}

void spawn_screen(engine::World& world, const RenderingWindow& window, engine::Transform transform, float curvature) {
    glm::vec2 size = screen_size(world, window);
    VideoRendererInfo info;
    info.rendering_window = window;
    info.world_width = size.x;
    info.world_height = size.y;
    info.curvature = curvature;
    world.spawn(info, transform);
}

}  // namespace

void observe_activate_monitor(engine::On<data::ActivateMonitorTrigger> trigger, engine::World& world) {
    const RenderingWindow& window = trigger->window;
    base::out::line("Activating Monitor: {}", jsonio::to_text(window));
    float right_edge = 0.0f;
    bool any = false;
    for (auto [entity, info, transform] : engine::Query<engine::Entity, VideoRendererInfo&, engine::Transform&>(world)) {
        if (info.rendering_window.id == window.id) {
            info.rendering_window = window;
            return;  // replaced in place, placement kept
        }
        right_edge = any ? std::max(right_edge, transform.translation.x + info.world_width / 2.0f)
                         : transform.translation.x + info.world_width / 2.0f;
        any = true;
    }
    glm::vec2 size = screen_size(world, window);
    float x = any ? right_edge + size.x / 2.0f : 0.0f;
    spawn_screen(world, window, engine::Transform::from_xyz(x, 0.0f, 0.0f), 0.0f);
}

void observe_deactivate_monitor(engine::On<data::DeactivateMonitorTrigger> trigger, engine::World& world) {
    std::vector<engine::Entity> gone;
    for (auto [entity, info] : engine::Query<engine::Entity, const VideoRendererInfo&>(world))
        if (info.rendering_window.id == trigger->window.id) gone.push_back(entity);
    for (engine::Entity e : gone) world.despawn(e);
}

void observe_activate_ar_space_display_setup(engine::On<data::ActivateArSpaceDisplaySetupTrigger> trigger,
                                             engine::World& world) {
    std::vector<RenderingWindow> left = trigger->monitors;
    for (const auto& state : trigger->states) {
        if (left.empty()) break;
        auto match = std::find_if(left.begin(), left.end(), [&](const RenderingWindow& m) {
            return m.width == state.rendering_window.width && m.height == state.rendering_window.height;
        });
        if (match == left.end()) match = left.end() - 1;
        RenderingWindow monitor = *match;
        left.erase(match);
        spawn_screen(world, monitor, to_engine(state.transform), state.curvature);
    }
}

void observe_activate_fixed_display_setup(engine::On<data::ActivateFixedDisplaySetupTrigger> trigger,
                                          engine::World& world) {
    if (trigger->rows <= 0 || trigger->columns <= 0) {
        base::out::line("Grid of {} rows by {} columns has no cells", trigger->rows, trigger->columns);
        return;
    }
    auto columns = static_cast<std::size_t>(trigger->columns);
    for (std::size_t i = 0; i < trigger->monitors.size(); ++i) {
        const RenderingWindow& monitor = trigger->monitors[i];
        glm::vec2 size = screen_size(world, monitor);
        float x = static_cast<float>(i % columns) * size.x;
        float y = -static_cast<float>(i / columns) * size.y;
        bool reused = false;
        for (auto [info, transform] : engine::Query<VideoRendererInfo&, engine::Transform&>(world)) {
            if (info.rendering_window.id != monitor.id) continue;
            transform.translation = {x, y, 0.0f};
            reused = true;
            break;
        }
        if (!reused) spawn_screen(world, monitor, engine::Transform::from_xyz(x, y, 0.0f), 0.0f);
    }
}

void RenderingWindowManagerPlugin::build(engine::App& app) {
    app.add_observer(observe_activate_monitor)
        .add_observer(observe_deactivate_monitor)
        .add_observer(observe_activate_ar_space_display_setup)
        .add_observer(observe_activate_fixed_display_setup);
}

}  // namespace skydeck::screens
