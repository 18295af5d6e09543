#pragma once
// The renderer's selection state (in memory only) and its own persisted settings.
#include <optional>
#include <utility>

#include "engine/entity.hpp"

#include "jsonio/describe.hpp"

namespace skydeck::data {

// Which screen the pointer selected, which entity is the scene camera, and whether pressing a
// screen selects it.
struct AppState {
    std::optional<engine::Entity> selected_display;
    std::optional<engine::Entity> camera;
    bool display_control = true;
};

struct AppSettings {
    std::pair<float, float> menu_position{50, 50};  // control menu window, x then y
    float camera_fov_angle = 45;                    // degrees
    bool show_system_info = false;
    bool operator==(const AppSettings&) const = default;
};

constexpr auto describe(jsonio::type_t<AppSettings>) {
    using T = AppSettings;
    return jsonio::record("AppSettings", jsonio::field("menu_position", &T::menu_position),
                          jsonio::field("camera_fov_angle", &T::camera_fov_angle),
                          jsonio::field("show_system_info", &T::show_system_info));
}

}  // namespace skydeck::data
