#pragma once
// The renderer's own persisted settings.
#include <utility>

#include "jsonio/describe.hpp"

namespace skydeck::data {

struct AppSettings {
    std::pair<float, float> menu_position{0, 0};  // control menu window, x then y
    float camera_fov_angle = 45;                  // degrees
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
