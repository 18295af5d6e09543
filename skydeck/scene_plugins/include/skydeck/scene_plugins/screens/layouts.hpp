#pragma once
// Many screens at once: a grid of rows and columns that bends into an arc facing the viewer
// when it is wide or tall, and saved layouts restored onto the monitors connected now.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "common_qov/data/ar_space_display_setup.hpp"
#include "engine/mesh.hpp"
#include "engine/system.hpp"
#include "engine/transform.hpp"
#include "records/cli_args.hpp"
#include "records/rendering_window.hpp"
#include "skydeck/data/triggers.hpp"
#include "skydeck/scene_plugins/resources.hpp"
#include "skydeck/scene_plugins/screens/video_renderer.hpp"

namespace skydeck::screens {

// The placement of each window of a grid with `columns` columns, in order: row by row from the
// origin towards +x and -y, each window at its column and row counted in its own screen's size
// plus a small gap. Up to 2 × 2 the grid is flat; wider or taller grids bend into an arc whose
// centre column sits deeper and whose outer columns turn toward the middle. Empty when there is
// nothing to place or the column count is below 1.
std::vector<engine::Transform> grid_transforms(std::span<const records::RenderingWindow> windows,
                                               std::int32_t columns, float fov);

// The grid (rows, columns) that a reset of `count` screens asks for: as square as it can be,
// with small counts taken from a table (3 and 4 screens give 2 × 2, 5 and 6 give 2 × 3, 7 to 9
// give 3 × 3).
std::pair<std::int32_t, std::int32_t> reset_grid_shape(std::size_t count);

// The monitor that each saved screen is shown on, in the states' order: the first remaining
// monitor of the saved screen's width and height, else the last remaining one; each monitor is
// used once. None when there are fewer monitors than saved screens.
std::optional<std::vector<records::RenderingWindow>> layout_monitors(
    std::span<const common_qov::ArDisplaySetupState> states, std::vector<records::RenderingWindow> monitors);

// A saved layout: one screen per saved state at its saved place and curvature, each showing a
// monitor of now; then the desktop is synced and the camera zoomed out.
void observe_activate_ar_space_display_setup_trigger(
    engine::On<data::ActivateArSpaceDisplaySetupTrigger> trigger, engine::Commands commands,
    engine::ResMut<engine::Assets<engine::Image>> images, engine::ResMut<engine::Assets<engine::Mesh>> meshes,
    engine::Option<engine::Res<AppSettingsPersistent>> settings, engine::Res<ScreenCapture> capture);
// A grid of the requested windows and every screen already shown: existing screens move, the
// others are created; then the desktop is synced and the camera zoomed out.
void observe_activate_fixed_display_setup_trigger(
    engine::On<data::ActivateFixedDisplaySetupTrigger> trigger, engine::Commands commands,
    engine::ResMut<engine::Assets<engine::Image>> images, engine::ResMut<engine::Assets<engine::Mesh>> meshes,
    engine::Option<engine::Res<AppSettingsPersistent>> settings, engine::Res<ScreenCapture> capture,
    engine::Query<engine::Entity, const VideoRendererInfo&, engine::Transform&> screens);
// The screens that exist as a grid again: the start-up arguments' grid, or one as square as
// their number allows.
void observe_reset_displays_trigger(engine::On<data::ResetDisplaysTrigger> trigger, engine::Commands commands,
                                    engine::Query<const VideoRendererInfo&> screens,
                                    engine::Option<engine::Res<records::CliArgs>> cli_args);

}  // namespace skydeck::screens
