#include "skydeck/scene_plugins/screens/rendering_window_manager.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/out.hpp"
#include "common_qov/common_monitor_handler.hpp"
#include "jsonio/jsonio.hpp"
#include "skydeck/scene_plugins/screens/display_sync.hpp"
#include "skydeck/scene_plugins/screens/highlight.hpp"

namespace skydeck::screens {
namespace {

std::vector<ListedMonitor> listed_monitors(common_qov::MonitorSystem& system) {
    std::vector<ListedMonitor> listed;
    for (const auto& monitor : common_qov::all_monitors(system))
        listed.push_back({monitor.id, monitor.width, monitor.height});
    return listed;
}

const ListedMonitor* find_listed(const std::vector<ListedMonitor>& listed, std::uint32_t id) {
    auto it = std::find_if(listed.begin(), listed.end(), [id](const ListedMonitor& m) { return m.id == id; });
    return it == listed.end() ? nullptr : &*it;
}

}  // namespace

float field_of_view(const engine::Option<engine::Res<AppSettingsPersistent>>& settings) {
    if (settings && settings->is_loaded()) return settings->get().camera_fov_angle;
    return data::AppSettings{}.camera_fov_angle;
}

void observe_activate_monitor(
    engine::On<data::ActivateMonitorTrigger> trigger, engine::Commands commands,
    engine::ResMut<engine::Assets<engine::Image>> images, engine::ResMut<engine::Assets<engine::Mesh>> meshes,
    engine::Option<engine::Res<AppSettingsPersistent>> settings, engine::Res<ScreenCapture> capture,
    engine::Query<engine::Entity, const engine::Transform&, const VideoRendererInfo&, const VideoRenderer&>
        screens) {
    const records::RenderingWindow& window = trigger->window;
    base::out::line("Activating Monitor: {}", jsonio::to_text(window));
    const float fov = field_of_view(settings);

    std::optional<engine::Transform> transform;
    for (auto [entity, screen_transform, info, renderer] : screens) {
        if (info.rendering_window.id != window.id) continue;
        // The replacement takes the old screen's place exactly; it starts flat.
        release_video_renderer(info, *images, *meshes, renderer);
        commands.despawn(entity);
        transform = screen_transform;
        break;
    }
    if (!transform) {
        engine::Transform placed;
        placed.rotation = kScreenRotation;
        const engine::Transform* rightmost = nullptr;
        float rightmost_width = 0.0f;
        for (auto [entity, screen_transform, info, renderer] : screens) {
            if (rightmost == nullptr || screen_transform.translation.x > rightmost->translation.x) {
                rightmost = &screen_transform;
                rightmost_width = info.world_width;
            }
        }
        if (rightmost != nullptr)
            placed.translation = {rightmost->translation.x + rightmost_width + kScreenGap,
                                  rightmost->translation.y, rightmost->translation.z};
        transform = placed;
    }
    spawn_screen(commands, *transform,
                 create_video_renderer(*images, *meshes, window, fov, std::nullopt, *capture));
}

void observe_deactivate_monitor(
    engine::On<data::DeactivateMonitorTrigger> trigger, engine::Commands commands,
    engine::ResMut<engine::Assets<engine::Image>> images, engine::ResMut<engine::Assets<engine::Mesh>> meshes,
    engine::Query<engine::Entity, const VideoRendererInfo&, const VideoRenderer&> screens,
    engine::MessageWriter<engine::AppExit> exit) {
    const std::uint32_t id = trigger->window.id;
    base::out::line("Monitor Deactivated: {}", id);
    std::size_t remaining = screens.count();
    for (auto [entity, info, renderer] : screens) {
        if (info.rendering_window.id != id) continue;
        base::out::line("Removing Entity {}", entity);
        release_video_renderer(info, *images, *meshes, renderer);
        commands.despawn(entity);
        --remaining;
    }
    if (remaining == 0) {
        base::out::line("No Window to render, Closing ArSpace");
        exit.write(engine::AppExit::success());
    }
}

void observe_zoom_out_camera_trigger(
    engine::On<data::ZoomOutCameraTrigger> /*trigger*/,
    engine::Query<engine::Transform&, engine::With<engine::Camera>> cameras,
    engine::Query<const engine::Transform&, engine::With<VideoRendererInfo>, engine::Without<engine::Camera>>
        screens) {
    base::out::line("Zooming out camera");
    auto camera = cameras.single();
    if (!camera) return;
    glm::vec3 sum{0.0f};
    std::size_t n = 0;
    for (const engine::Transform& t : screens) {
        sum += t.translation;
        ++n;
    }
    // The mean of no screens is undefined: the camera stays where it is.
    if (n == 0) {
        base::out::line("No screens to zoom out to");
        return;
    }
    const glm::vec3 mean = sum / static_cast<float>(n);
    (*camera).translation = {mean.x, mean.y, mean.z + 8.0f};
}

engine::Duration capture_restart_delay(std::uint32_t failed_starts) {
    if (failed_starts == 0) return {};
    return std::chrono::milliseconds(500) * (1u << std::min(failed_starts - 1u, 4u));
}

void follow_screen_monitors(engine::Commands commands, engine::Local<ScreenMonitors> seen,
                            engine::Res<engine::Time> time,
                            engine::Query<const engine::Monitor&> shell_monitors,
                            engine::Query<engine::Entity, engine::Added<engine::Monitor>> added,
                            engine::RemovedComponents<engine::Monitor> removed,
                            engine::Option<engine::Res<MonitorSystemRef>> monitors,
                            engine::ResMut<engine::Assets<engine::Image>> images,
                            engine::Res<ScreenCapture> capture,
                            engine::Query<engine::Entity, const VideoRendererInfo&, VideoRenderer&> screens) {
    using Kind = records::RenderingWindowType::Kind;
    // A monitor that changes in place keeps its entity: only its component tells.
    bool same = true;
    std::size_t n = 0;
    for (const engine::Monitor& monitor : shell_monitors) {
        same = same && n < seen->shell.size() && seen->shell[n] == monitor;
        ++n;
    }
    same = same && n == seen->shell.size();
    if (!same) {
        seen->shell.clear();
        for (const engine::Monitor& monitor : shell_monitors) seen->shell.push_back(monitor);
    }
    const bool changed = added.count() > 0 || !removed.is_empty() || !same;
    removed.clear();

    std::vector<engine::Entity> started;
    if (!seen->listed || changed) {
        std::vector<ListedMonitor> now = listed_monitors(monitor_system(monitors.get()));
        if (seen->listed) {
            for (auto [entity, info, renderer] : screens) {
                const records::RenderingWindow& window = info.rendering_window;
                if (window.window_type.kind != Kind::Display) continue;
                const ListedMonitor* was = find_listed(*seen->listed, window.id);
                const ListedMonitor* is = find_listed(now, window.id);
                if (was && !is) {
                    commands.entity(entity).insert(stop_video_capture(info, *images, renderer));
                    commands.trigger(data::ShowPopupTrigger{"Monitor disconnected: " + window.friendly_name});
                } else if (is && (!was || *was != *is)) {
                    if (renderer.stop_flag) renderer.stop();
                    commands.entity(entity).insert(restart_video_capture(info, *capture));
                    started.push_back(entity);
                }
            }
        }
        seen->listed = std::move(now);
    }

    const engine::Duration now = time->real_elapsed();
    for (auto [entity, info, renderer] : screens) {
        const records::RenderingWindow& window = info.rendering_window;
        if (window.window_type.kind != Kind::Display || !renderer.ended_by_itself()) continue;
        if (!find_listed(*seen->listed, window.id)) continue;
        if (std::find(started.begin(), started.end(), entity) != started.end()) continue;
        if (!renderer.restart_at) {
            renderer.failed_starts = renderer.progress->delivered ? 0 : renderer.failed_starts + 1;
            renderer.restart_at = now + capture_restart_delay(renderer.failed_starts);
        }
        if (now < *renderer.restart_at) continue;
        VideoRenderer again = restart_video_capture(info, *capture, renderer.failed_starts > 0);
        again.failed_starts = renderer.failed_starts;
        commands.entity(entity).insert(std::move(again));
    }
}

void stop_captures_on_exit(engine::MessageReader<engine::AppExit> exits, engine::Res<ScreenCapture> capture) {
    if (exits.is_empty()) return;
    exits.clear();
    capture->threads->stop_all();
}

void RenderingWindowManagerPlugin::build(engine::App& app) {
    app.init_resource<engine::Assets<engine::Image>>();
    app.init_resource<engine::Assets<engine::Mesh>>();
    if (!app.world().has_resource<ScreenCapture>()) app.insert_resource(ScreenCapture::library());
    app.add_message<engine::AppExit>();

    app.add_systems(engine::Update, highlight_frame, follow_screen_monitors, update_video_texture);
    app.add_systems(engine::Last, stop_captures_on_exit);

    app.add_observer(observe_activate_ar_space_display_setup_trigger)
        .add_observer(observe_activate_fixed_display_setup_trigger)
        .add_observer(observe_activate_monitor)
        .add_observer(observe_deactivate_monitor)
        .add_observer(observe_zoom_out_camera_trigger)
        .add_observer(observe_reset_displays_trigger)
        .add_observer(observe_sync_display_positions_trigger);
}

}  // namespace skydeck::screens
