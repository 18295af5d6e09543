#include "skydeck/scene_plugins/screens/layouts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "base/out.hpp"
#include "jsonio/jsonio.hpp"
#include "skydeck/scene_plugins/screens/rendering_window_manager.hpp"
#include "skydeck/scene_plugins/transforms.hpp"

namespace skydeck::screens {
namespace {

using records::RenderingWindow;

constexpr float kHorizontalGap = 0.1f;
constexpr float kVerticalGap = 0.05f;
constexpr float kLargestYaw = 1.0471976f;  // pi / 3
constexpr float kCentreDepth = -2.5f;
constexpr float kDepthCorrection = 0.1f;

// Float to signed 32-bit, truncated toward zero and saturated; NaN gives 0.
std::int32_t saturating_i32(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// A source without a size takes no room (and divides nothing by zero).
glm::vec2 world_size(const RenderingWindow& window, float fov) {
    const glm::vec2 pixels{static_cast<float>(window.width), static_cast<float>(window.height)};
    if (!(std::max(pixels.x, pixels.y) > 0.0f)) return {0.0f, 0.0f};
    return screen_world_size(pixels, fov);
}

}  // namespace

std::vector<engine::Transform> grid_transforms(std::span<const RenderingWindow> windows, std::int32_t columns,
                                               float fov) {
    std::vector<engine::Transform> out;
    if (windows.empty() || columns < 1) return out;
    const auto n = static_cast<std::int64_t>(windows.size());
    const std::int64_t c = std::min<std::int64_t>(n, columns);
    const std::int32_t rows = saturating_i32(std::ceil(static_cast<float>(n) / static_cast<float>(c)));
    const bool flat = c <= 2 && rows <= 2;
    const float q = static_cast<float>(c - 1) / 2.0f;
    out.reserve(windows.size());
    for (std::int64_t i = 0; i < n; ++i) {
        const RenderingWindow& window = windows[static_cast<std::size_t>(i)];
        const std::int64_t row = i / c, col = i % c;
        const glm::vec2 size = world_size(window, fov);
        float x = static_cast<float>(col) * (size.x + kHorizontalGap);
        const float y = -static_cast<float>(row) * (size.y + kVerticalGap);
        float z = 0.0f;
        engine::Transform t;
        t.rotation = kScreenRotation;
        if (!flat) {
            const float column = static_cast<float>(col);
            const float d = q > 0.0f ? std::fabs(column - q) / q : 0.0f;
            float angle = 0.0f;
            if (c > 2 && column != q) angle = column < q ? -d * kLargestYaw : d * kLargestYaw;
            z = q > 0.0f ? kCentreDepth * (1.0f - d) : kCentreDepth;
            if (angle != 0.0f) {
                const float k = 1.0f - std::cos(angle);
                z += kDepthCorrection * k;
                x += angle > 0.0f ? -size.x * k / 2.0f : size.x * k / 2.0f;
            }
            // The half turn about x after a turn by `angle` about y: the front then faces
            // (-sin angle, 0, cos angle), so the outer columns look toward the middle.
            const float half = angle / 2.0f;
            t.rotation = glm::quat(-4.371139e-8f * std::cos(half), std::cos(half),
                                   -4.371139e-8f * std::sin(half), std::sin(half));
        }
        t.translation = {x, y, z};
        out.push_back(t);
    }
    return out;
}

std::pair<std::int32_t, std::int32_t> reset_grid_shape(std::size_t count) {
    static constexpr std::array<std::int32_t, 9> kRows{1, 1, 1, 2, 2, 2, 3, 3, 3};
    static constexpr std::array<std::int32_t, 9> kColumns{1, 2, 3, 2, 3, 3, 3, 3, 3};
    const float n = static_cast<float>(count);
    const std::int32_t rows = saturating_i32(std::ceil(std::sqrt(n)));
    const std::int32_t columns = saturating_i32(std::ceil(n / static_cast<float>(rows)));
    const std::int64_t cells = std::int64_t{rows} * columns;
    if (cells >= 1 && cells <= 9) {
        const auto index = static_cast<std::size_t>(cells - 1);
        return {kRows[index], kColumns[index]};
    }
    return {rows, columns};
}

std::optional<std::vector<RenderingWindow>> layout_monitors(
    std::span<const common_qov::ArDisplaySetupState> states, std::vector<RenderingWindow> monitors) {
    if (monitors.size() < states.size()) return std::nullopt;
    std::vector<RenderingWindow> picked;
    picked.reserve(states.size());
    for (const auto& state : states) {
        auto match = std::find_if(monitors.begin(), monitors.end(), [&](const RenderingWindow& m) {
            return m.width == state.rendering_window.width && m.height == state.rendering_window.height;
        });
        if (match == monitors.end()) match = monitors.end() - 1;
        picked.push_back(std::move(*match));
        monitors.erase(match);
    }
    return picked;
}

void observe_activate_ar_space_display_setup_trigger(
    engine::On<data::ActivateArSpaceDisplaySetupTrigger> trigger, engine::Commands commands,
    engine::ResMut<engine::Assets<engine::Image>> images, engine::ResMut<engine::Assets<engine::Mesh>> meshes,
    engine::Option<engine::Res<AppSettingsPersistent>> settings, engine::Res<ScreenCapture> capture) {
    const float fov = field_of_view(settings);
    auto monitors = layout_monitors(trigger->states, trigger->monitors);
    if (!monitors) {
        base::out::line("Display setup needs {} monitors but {} are connected: nothing restored",
                        trigger->states.size(), trigger->monitors.size());
        return;
    }
    for (std::size_t i = 0; i < trigger->states.size(); ++i) {
        const auto& state = trigger->states[i];
        spawn_screen(commands, to_engine(state.transform),
                     create_video_renderer(*images, *meshes, (*monitors)[i], fov, state.curvature, *capture));
    }
    commands.trigger(data::SyncDisplayPositionsTrigger{});
    commands.trigger(data::ZoomOutCameraTrigger{});
}

void observe_activate_fixed_display_setup_trigger(
    engine::On<data::ActivateFixedDisplaySetupTrigger> trigger, engine::Commands commands,
    engine::ResMut<engine::Assets<engine::Image>> images, engine::ResMut<engine::Assets<engine::Mesh>> meshes,
    engine::Option<engine::Res<AppSettingsPersistent>> settings, engine::Res<ScreenCapture> capture,
    engine::Query<engine::Entity, const VideoRendererInfo&, engine::Transform&> screens) {
    const float fov = field_of_view(settings);
    base::out::line("Activating Fixed Display Setup: ({}, {})", trigger->rows, trigger->columns);
    base::out::line("Initial Rendering Monitors: {}", jsonio::to_text(trigger->monitors));
    if (trigger->rows <= 0 || trigger->columns <= 0) {
        base::out::line("Grid of {} rows by {} columns has no cells", trigger->rows, trigger->columns);
        return;
    }

    std::vector<RenderingWindow> work = trigger->monitors;
    const auto requested = [&](std::uint32_t id) {
        return std::any_of(trigger->monitors.begin(), trigger->monitors.end(),
                           [&](const RenderingWindow& w) { return w.id == id; });
    };
    std::unordered_map<std::uint32_t, engine::Entity> existing;
    for (auto [entity, info, transform] : screens) {
        if (!requested(info.rendering_window.id)) {
            base::out::line("Adding existing monitor {} to grid arrangement", info.rendering_window.id);
            work.push_back(info.rendering_window);
        }
        existing[info.rendering_window.id] = entity;
    }
    base::out::line("Arranging {} monitors in grid", work.size());

    const std::vector<engine::Transform> placed = grid_transforms(work, trigger->columns, fov);
    for (std::size_t i = 0; i < work.size() && i < placed.size(); ++i) {
        const RenderingWindow& window = work[i];
        if (auto found = existing.find(window.id); found != existing.end()) {
            base::out::line("Rearranging existing monitor {} to grid position", window.id);
            if (auto screen = screens.get(found->second)) std::get<2>(*screen) = placed[i];
        } else {
            base::out::line("Creating new monitor {} at grid position", window.id);
            spawn_screen(commands, placed[i],
                         create_video_renderer(*images, *meshes, window, fov, std::nullopt, *capture));
        }
    }
    base::out::line("Grid setup completed with {} monitors", work.size());
    commands.trigger(data::SyncDisplayPositionsTrigger{});
    commands.trigger(data::ZoomOutCameraTrigger{});
}

void observe_reset_displays_trigger(engine::On<data::ResetDisplaysTrigger> /*trigger*/,
                                    engine::Commands commands,
                                    engine::Query<const VideoRendererInfo&> screens,
                                    engine::Option<engine::Res<records::CliArgs>> cli_args) {
    base::out::line("Resetting displays");
    std::vector<RenderingWindow> windows;
    for (const VideoRendererInfo& info : screens) windows.push_back(info.rendering_window);
    auto [rows, columns] = cli_args && cli_args->fixed_row_column ? *cli_args->fixed_row_column
                                                                  : reset_grid_shape(windows.size());
    base::out::line("Resetting displays with {} rows and {} columns", rows, columns);
    commands.trigger(data::ActivateFixedDisplaySetupTrigger{std::move(windows), rows, columns});
}

}  // namespace skydeck::screens
