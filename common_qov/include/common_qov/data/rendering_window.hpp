#pragma once
// One capturable source: a desktop monitor or a target picked through the capture picker.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common_qov/data/fps.hpp"
#include "common_qov/data/resolution.hpp"
#include "jsonio/describe.hpp"

namespace common_qov {

// Which kind of source: a listed monitor, or a picked window or display.
struct RenderingWindowType {
    enum class Kind : std::uint8_t { Display, PickedTarget };
    Kind kind = Kind::Display;
    // Display
    float rotation = 0;
    float refresh_rate = 0;
    bool is_primary = false;
    // PickedTarget
    bool is_window = false;

    static RenderingWindowType display(float rotation, float refresh_rate, bool is_primary) {
        RenderingWindowType t;
        t.rotation = rotation;
        t.refresh_rate = refresh_rate;
        t.is_primary = is_primary;
        return t;
    }
    static RenderingWindowType picked_target(bool is_window) {
        RenderingWindowType t;
        t.kind = Kind::PickedTarget;
        t.is_window = is_window;
        return t;
    }

    // Same variant and equal fields of that variant; floats compare as numbers.
    friend bool operator==(const RenderingWindowType& a, const RenderingWindowType& b);
};

struct RenderingWindowProperties {
    bool enabled = true;
    Resolution capture_resolution = Resolution::R1080p;
    Fps capture_fps = Fps::F60;
    bool operator==(const RenderingWindowProperties&) const = default;
};

struct RenderingWindow {
    std::uint32_t id = 0;
    std::string name;
    std::string friendly_name;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double scale_factor = 1.0;
    RenderingWindowType window_type;
    RenderingWindowProperties properties;
    bool operator==(const RenderingWindow&) const = default;
};

inline constexpr std::array<std::string_view, 2> kRenderingWindowTypeNames = {"Display", "PickedTarget"};

constexpr auto describe(jsonio::type_t<RenderingWindowType>) {
    using T = RenderingWindowType;
    return jsonio::tagged("RenderingWindowType", &T::kind, kRenderingWindowTypeNames,
                          jsonio::struct_variant(T::Kind::Display, jsonio::field("rotation", &T::rotation),
                                                 jsonio::field("refresh_rate", &T::refresh_rate),
                                                 jsonio::field("is_primary", &T::is_primary)),
                          jsonio::struct_variant(T::Kind::PickedTarget, jsonio::field("is_window", &T::is_window)));
}

constexpr auto describe(jsonio::type_t<RenderingWindowProperties>) {
    using T = RenderingWindowProperties;
    return jsonio::record("RenderingWindowProperties", jsonio::field("enabled", &T::enabled),
                          jsonio::field("capture_resolution", &T::capture_resolution),
                          jsonio::field("capture_fps", &T::capture_fps));
}

constexpr auto describe(jsonio::type_t<RenderingWindow>) {
    using T = RenderingWindow;
    return jsonio::record("RenderingWindow", jsonio::field("id", &T::id), jsonio::field("name", &T::name),
                          jsonio::field("friendly_name", &T::friendly_name), jsonio::field("x", &T::x),
                          jsonio::field("y", &T::y), jsonio::field("width", &T::width),
                          jsonio::field("height", &T::height), jsonio::field("scale_factor", &T::scale_factor),
                          jsonio::field("window_type", &T::window_type), jsonio::field("properties", &T::properties));
}

inline bool operator==(const RenderingWindowType& a, const RenderingWindowType& b) { return jsonio::equal(a, b); }

}  // namespace common_qov
