#include "skydeck/screens/layouts.hpp"

#include <algorithm>
#include <vector>

#include "base/out.hpp"
#include "skydeck/screens/rendering_window_manager.hpp"

namespace skydeck::screens {
namespace {

using common_qov::RenderingWindow;

float field_of_view(const engine::Option<engine::Res<AppSettingsPersistent>>& settings) {
    if (settings && settings->is_loaded()) return settings->get().camera_fov_angle;
    return data::AppSettings{}.camera_fov_angle;
}

glm::vec2 screen_size(float fov, const RenderingWindow& window) {
    float w = static_cast<float>(window.width), h = static_cast<float>(window.height);
    if (w <= 0.0f || h <= 0.0f) return screen_world_size({1920.0f, 1080.0f}, fov);
    return screen_world_size({w, h}, fov);
}

engine::Transform to_engine(const common_qov::Transform& t) {
    engine::Transform out;
    out.translation = {t.translation.x, t.translation.y, t.translation.z};
    out.rotation = glm::quat(t.rotation.w, t.rotation.x, t.rotation.y, t.rotation.z);
    out.scale = {t.scale.x, t.scale.y, t.scale.z};
    return out;
}

}  // namespace

void observe_activate_ar_space_display_setup_trigger(
    engine::On<data::ActivateArSpaceDisplaySetupTrigger> trigger, engine::Commands commands,
    engine::ResMut<engine::Assets<engine::Image>> images, engine::ResMut<engine::Assets<engine::Mesh>> meshes,
    engine::Option<engine::Res<AppSettingsPersistent>> settings, engine::Res<ScreenCapture> capture) {
    const float fov = field_of_view(settings);
    std::vector<RenderingWindow> left = trigger->monitors;
    for (const auto& state : trigger->states) {
        if (left.empty()) break;
        auto match = std::find_if(left.begin(), left.end(), [&](const RenderingWindow& m) {
            return m.width == state.rendering_window.width && m.height == state.rendering_window.height;
        });
        if (match == left.end()) match = left.end() - 1;
        RenderingWindow monitor = *match;
        left.erase(match);
        spawn_screen(commands, to_engine(state.transform),
                     create_video_renderer(*images, *meshes, monitor, fov, state.curvature, *capture));
    }
}

void observe_activate_fixed_display_setup_trigger(
    engine::On<data::ActivateFixedDisplaySetupTrigger> trigger, engine::Commands commands,
    engine::ResMut<engine::Assets<engine::Image>> images, engine::ResMut<engine::Assets<engine::Mesh>> meshes,
    engine::Option<engine::Res<AppSettingsPersistent>> settings, engine::Res<ScreenCapture> capture,
    engine::Query<const VideoRendererInfo&, engine::Transform&> screens) {
    if (trigger->rows <= 0 || trigger->columns <= 0) {
        base::out::line("Grid of {} rows by {} columns has no cells", trigger->rows, trigger->columns);
        return;
    }
    const float fov = field_of_view(settings);
    auto columns = static_cast<std::size_t>(trigger->columns);
    for (std::size_t i = 0; i < trigger->monitors.size(); ++i) {
        const RenderingWindow& monitor = trigger->monitors[i];
        glm::vec2 size = screen_size(fov, monitor);
        float x = static_cast<float>(i % columns) * size.x;
        float y = -static_cast<float>(i / columns) * size.y;
        bool reused = false;
        for (auto [info, transform] : screens) {
            if (info.rendering_window.id != monitor.id) continue;
            transform.translation = {x, y, 0.0f};
            reused = true;
            break;
        }
        if (reused) continue;
        engine::Transform placed = engine::Transform::from_xyz(x, y, 0.0f);
        placed.rotation = kScreenRotation;
        spawn_screen(commands, placed, create_video_renderer(*images, *meshes, monitor, fov, std::nullopt, *capture));
    }
}

}  // namespace skydeck::screens
