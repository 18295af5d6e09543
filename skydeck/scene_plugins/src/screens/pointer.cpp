#include "skydeck/scene_plugins/screens/pointer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "base/log.hpp"
#include "base/out.hpp"
#include "common_qov/common_monitor_handler.hpp"
#include "engine/camera.hpp"
#include "engine/query.hpp"
#include "engine/window.hpp"
#include "jsonio/numbers.hpp"
#include "skydeck/data/app_state.hpp"
#include "skydeck/data/video_renderer_info.hpp"
#include "skydeck/scene_plugins/resources.hpp"
#include "skydeck/scene_plugins/screens/capture_worker.hpp"
#include "skydeck/scene_plugins/screens/pointer_platform.hpp"
#include "tapix/tapix.hpp"

namespace skydeck::screens {
namespace {

constexpr std::string_view kPointerTarget = "skydeck::data::pointer";
constexpr std::string_view kClickTarget = "skydeck::scene_plugins::rendering_window_manager";
// A press held longer than this is a drag or a hold, not a click.
constexpr std::chrono::milliseconds kLongestClick{200};
constexpr std::chrono::milliseconds kPressToRelease{100};

bool in_unit_range(float value) {
    return value >= 0.0f && value <= 1.0f;
}

// Where the ray meets the plane of the screen's own x and y, as fractions of its width and height
// counted from its low corner: what a miss is reported with. None when the ray runs along the
// plane or away from it.
std::optional<glm::vec2> plane_uv(const engine::Ray3d& ray, const engine::GlobalTransform& placement,
                                  float width, float height) {
    constexpr float kEpsilon = std::numeric_limits<float>::epsilon();
    const glm::mat4 to_local = glm::inverse(placement.matrix);
    const glm::vec3 origin(to_local * glm::vec4(ray.origin, 1.0f));
    const glm::vec3 direction(to_local * glm::vec4(ray.direction, 0.0f));
    if (!(std::fabs(direction.z) > kEpsilon)) return std::nullopt;
    const float t = -origin.z / direction.z;
    if (!(t > kEpsilon)) return std::nullopt;
    const glm::vec3 hit = origin + t * direction;
    return glm::vec2((hit.x + width / 2.0f) / width, (hit.y + height / 2.0f) / height);
}

// The pixel nearest to `fraction` of `size` pixels, kept on the picture: a hit on its far edge
// is its last pixel, not the first one beyond it.
float nearest_pixel(float fraction, std::uint32_t size) {
    if (size == 0) return 0.0f;
    const float last = static_cast<float>(size - 1);
    return std::clamp(std::round(fraction * static_cast<float>(size)), 0.0f, last);
}

}  // namespace

PointerBackend PointerBackend::platform() {
    PointerBackend backend;
    backend.simulate = [](const tapix::InputEventKind& event) { return tapix::simulate(event); };
    backend.post_event_to_window = [](const tapix::InputEventKind& event, const tapix::WindowTarget& target) {
        return tapix::post_event_to_window(event, target);
    };
    backend.sleep = [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); };
    backend.virtual_screen_origin = platform_virtual_screen_origin;
    backend.client_area_origin = platform_client_area_origin;
    return backend;
}

std::optional<glm::vec2> mesh_hit_uv(const engine::Ray3d& ray, const engine::Mesh& mesh,
                                     const engine::GlobalTransform& placement) {
    if (mesh.uvs.size() != mesh.positions.size()) return std::nullopt;
    auto hit = engine::ray_mesh(ray, mesh, placement);
    if (!hit) return std::nullopt;
    const std::size_t first = hit->triangle * 3;
    if (first + 2 >= mesh.indices.size()) return std::nullopt;
    std::uint32_t corner[3] = {mesh.indices[first], mesh.indices[first + 1], mesh.indices[first + 2]};
    for (std::uint32_t index : corner)
        if (index >= mesh.positions.size()) return std::nullopt;
    // The hit's place within its triangle, in the world, carries over to the triangle's
    // texture coordinates.
    glm::vec2 bary{0.0f};
    const auto world = [&](std::uint32_t i) { return placement.transform_point(mesh.positions[i]); };
    if (!engine::ray_triangle(ray, world(corner[0]), world(corner[1]), world(corner[2]), &bary))
        return std::nullopt;
    const glm::vec2 uv = (1.0f - bary.x - bary.y) * mesh.uvs[corner[0]] + bary.x * mesh.uvs[corner[1]] +
                         bary.y * mesh.uvs[corner[2]];
    return glm::clamp(uv, glm::vec2(0.0f), glm::vec2(1.0f));
}

std::optional<engine::Entity> find_screen_entity(engine::World& world, engine::Entity entity) {
    // A parent chain is finite, but a broken one must not hang the frame loop.
    for (int depth = 0; depth < 1024 && world.is_alive(entity); ++depth) {
        if (world.has<VideoRenderer>(entity)) return entity;
        const auto* parent = world.get<engine::Parent>(entity);
        if (!parent) return std::nullopt;
        entity = parent->entity;
    }
    return std::nullopt;
}

std::optional<glm::vec2> pointer_to_display_uv(engine::World& world,
                                               const engine::Pointer<engine::Click>& click) {
    auto screen = find_screen_entity(world, click.entity);
    if (!screen) {
        base::log::error(kPointerTarget, "Display entity not found in pointer_to_display_uv");
        return std::nullopt;
    }
    const auto* info = world.get<data::VideoRendererInfo>(*screen);
    const auto* placement = world.get<engine::GlobalTransform>(*screen);
    const auto* meshes = world.get_resource<engine::Assets<engine::Mesh>>();
    const engine::Mesh* mesh = info && meshes ? meshes->get(info->mesh) : nullptr;
    if (!info || !placement || !mesh) {
        base::log::error(kPointerTarget, "Display view not found in pointer_pos");
        base::log::error(kPointerTarget, "Pointer position not found in pointer_to_display_uv");
        return std::nullopt;
    }
    glm::vec2 viewport{0.0f};
    if (const auto* window = world.get<engine::Window>(click.window))
        viewport = {static_cast<float>(window->resolution.physical_width),
                    static_cast<float>(window->resolution.physical_height)};
    for (auto [projection, camera] :
         engine::Query<const engine::PerspectiveProjection&, const engine::GlobalTransform&,
                       engine::With<engine::Camera3d>>(world)) {
        auto ray = engine::viewport_to_world(projection, camera, viewport, click.pointer_location);
        if (!ray) {
            base::log::error(kPointerTarget, "Ray not found in pointer_to_display_uv");
            continue;
        }
        auto uv = mesh_hit_uv(*ray, *mesh, *placement);
        if (!uv || !in_unit_range(uv->x) || !in_unit_range(uv->y)) {
            if (auto missed = plane_uv(*ray, *placement, info->world_width, info->world_height))
                base::log::error(kPointerTarget, "Outside plane bounds in {},{}", missed->x, missed->y);
            else
                base::log::error(kPointerTarget, "Plane not found in pointer_to_display_uv");
            continue;
        }
        // The source's own pixels (the monitor's or window's size, whatever size it is captured
        // at), to the nearest whole one: the interpolation leaves the centre of a 1080-row
        // picture at 539.99994, which the desktop would take as row 539.
        return glm::vec2(nearest_pixel(uv->x, info->rendering_window.width),
                         nearest_pixel(uv->y, info->rendering_window.height));
    }
    base::log::error(kPointerTarget, "Pointer position not found in pointer_to_display_uv");
    return std::nullopt;
}

void handle_screen_click(const records::RenderingWindow& window, std::optional<glm::vec2> pixel,
                         engine::Duration duration, PointerBackend& backend,
                         common_qov::MonitorSystem& monitors) {
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(duration);
    if (millis > kLongestClick) {
        base::out::line("Ignore click, duration too long: {} ms", millis.count());
        return;
    }
    const auto& type = window.window_type;
    if (type.kind == records::RenderingWindowType::Kind::PickedTarget && type.is_window) {
        if (!pixel) return;
        base::log::info(kClickTarget, "Win Hit: x: {}, y: {}", jsonio::text_number(pixel->x),
                        jsonio::text_number(pixel->y));
        // Posted clicks are in client coordinates; the captured picture may include a frame.
        const glm::ivec2 client =
            backend.client_area_origin ? backend.client_area_origin(window.id) : glm::ivec2(0);
        const double x = static_cast<double>(pixel->x) - client.x,
                     y = static_cast<double>(pixel->y) - client.y;
        tapix::WindowTarget target{static_cast<tapix::WindowHandle>(window.id), ""};
        (void)backend.post_event_to_window(tapix::ButtonPressAt{tapix::HookButton{}, x, y}, target);
        backend.sleep(kPressToRelease);
        (void)backend.post_event_to_window(tapix::ButtonReleaseAt{tapix::HookButton{}, x, y}, target);
        return;
    }
    std::vector<records::RenderingWindow> all = common_qov::all_monitors(monitors);
    auto monitor = std::find_if(all.begin(), all.end(), [&](const auto& m) { return m.id == window.id; });
    if (monitor == all.end()) {
        base::log::error(kClickTarget, "Monitor not found: {}", window.id);
        return;
    }
    const glm::ivec2 origin = backend.virtual_screen_origin ? backend.virtual_screen_origin() : glm::ivec2(0);
    double x = 0, y = 0;
    if (pixel) {
        base::log::info(kClickTarget, "Screen Hit: x: {}, y: {}", jsonio::text_number(pixel->x),
                        jsonio::text_number(pixel->y));
        x = monitor->x + static_cast<double>(pixel->x);
        y = monitor->y + static_cast<double>(pixel->y);
    } else {
        x = monitor->x + 0.5 * window.width;
        y = monitor->y + 0.5 * window.height;
        base::out::line("Center position {} {}", jsonio::text_number(x), jsonio::text_number(y));
    }
    auto moved = backend.simulate(tapix::MouseMove{x - origin.x, y - origin.y});
    if (!moved) base::out::line("Error: {}", tapix::to_string(moved.error()));
}

void pointer_down(engine::On<engine::Pointer<engine::Press>> press,
                  engine::ResMut<data::AppState> app_state) {
    if (app_state->display_control) app_state->selected_display = press->entity;
}

void pointer_click(engine::On<engine::Pointer<engine::Click>> click, engine::World& world) {
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(click->event.duration);
    if (millis > kLongestClick) {
        base::out::line("Ignore click, duration too long: {} ms", millis.count());
        return;
    }
    const std::optional<glm::vec2> pixel = pointer_to_display_uv(world, *click);
    const auto* info = world.get<data::VideoRendererInfo>(click->entity);
    if (!info) return;
    const records::RenderingWindow window = info->rendering_window;
    common_qov::MonitorSystem& monitors = monitor_system(world.get_resource<MonitorSystemRef>());
    if (auto* backend = world.get_resource<PointerBackend>()) {
        handle_screen_click(window, pixel, click->event.duration, *backend, monitors);
    } else {
        PointerBackend platform = PointerBackend::platform();
        handle_screen_click(window, pixel, click->event.duration, platform, monitors);
    }
}

}  // namespace skydeck::screens
