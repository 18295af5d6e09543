#pragma once
// Pointer clicks on screens: a click on a window screen becomes a left click posted to that
// window at the clicked pixel; a click on a monitor screen moves the desktop cursor to the
// clicked point of that monitor. A press on a screen selects it while display control is on.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include <glm/glm.hpp>

#include "base/result.hpp"
#include "common_qov/monitor_system.hpp"
#include "engine/mesh.hpp"
#include "engine/picking.hpp"
#include "engine/system.hpp"
#include "engine/transform.hpp"
#include "engine/world.hpp"
#include "records/rendering_window.hpp"
#include "skydeck/data/app_state.hpp"
#include "tapix/events.hpp"

namespace skydeck::screens {

// Where a click lands on the desktop: injected input, posted window input, the virtual screen's
// origin and a window's client area. The world may hold one (tests record through it); without
// it the platform's are used.
struct PointerBackend {
    std::function<base::Result<void, tapix::SimulateError>(const tapix::InputEventKind&)> simulate;
    std::function<base::Result<void, tapix::SimulateError>(const tapix::InputEventKind&,
                                                           const tapix::WindowTarget&)>
        post_event_to_window;
    // Blocks the calling thread (the frame loop) between a posted press and its release.
    std::function<void(std::chrono::milliseconds)> sleep;
    // The top-left corner of the virtual screen in desktop pixels (injected moves count from it).
    std::function<glm::ivec2()> virtual_screen_origin;
    // Where a window's client area starts within the window's captured picture, in pixels.
    std::function<glm::ivec2(std::uint32_t window_id)> client_area_origin;

    static PointerBackend platform();
};

// The texture coordinates (u to the right, v down the picture, both 0..1) where `ray` meets
// `mesh` placed by `placement`, read from the mesh's own coordinates at the hit, so a turned,
// scaled or curved screen maps to the pixel it shows. None when the ray misses the mesh.
std::optional<glm::vec2> mesh_hit_uv(const engine::Ray3d& ray, const engine::Mesh& mesh,
                                     const engine::GlobalTransform& placement);

// The nearest entity that holds a screen: `entity` itself, then its ancestors. None when there
// is none or the entity does not exist.
std::optional<engine::Entity> find_screen_entity(engine::World& world, engine::Entity entity);

// The clicked point on the screen's source in the source's own pixels (x right, y down), from
// the click's window position through each 3-D camera in turn. None when no camera's ray meets
// the screen (each failure logged).
std::optional<glm::vec2> pointer_to_display_uv(engine::World& world,
                                               const engine::Pointer<engine::Click>& click);

// What a click on a screen showing `window` does, given the clicked source pixel (none when the
// click missed the picture) and the press's duration. Presses longer than 200 ms are ignored.
void handle_screen_click(const records::RenderingWindow& window, std::optional<glm::vec2> pixel,
                         engine::Duration duration, PointerBackend& backend,
                         common_qov::MonitorSystem& monitors);

// Observers attached to every screen entity. A press selects the screen while `AppState`'s
// display control is on; a click reaches the window or the monitor the screen shows.
void pointer_down(engine::On<engine::Pointer<engine::Press>> press, engine::ResMut<data::AppState> app_state);
void pointer_click(engine::On<engine::Pointer<engine::Click>> click, engine::World& world);

}  // namespace skydeck::screens
