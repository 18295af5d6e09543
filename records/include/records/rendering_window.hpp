#pragma once
// One capturable source: a desktop monitor or a target picked through the capture picker.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/describe.hpp"
#include "records/fps.hpp"
#include "records/resolution.hpp"

namespace records {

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
inline constexpr std::array<std::string_view, 2> kRenderingWindowTypeBridgeNames = {"display",
                                                                                    "pickedTarget"};

constexpr auto describe(type_t<RenderingWindowType>) {
    using T = RenderingWindowType;
    return tagged(
        "RenderingWindowType", &T::kind, kRenderingWindowTypeNames, kRenderingWindowTypeBridgeNames,
        jsonio::struct_variant(T::Kind::Display, field("rotation", &T::rotation),
                               field("refresh_rate", "refreshRate", &T::refresh_rate),
                               field("is_primary", "isPrimary", &T::is_primary)),
        jsonio::struct_variant(T::Kind::PickedTarget, field("is_window", "isWindow", &T::is_window)));
}

constexpr auto describe(type_t<RenderingWindowProperties>) {
    using T = RenderingWindowProperties;
    return record("RenderingWindowProperties", field("enabled", &T::enabled),
                  field("capture_resolution", "captureResolution", &T::capture_resolution),
                  field("capture_fps", "captureFps", &T::capture_fps));
}

// Inside another record's bridge text a window shows as "Instance of 'RenderingWindow'".
constexpr auto describe(type_t<RenderingWindow>) {
    using T = RenderingWindow;
    return opaque_record("RenderingWindow", field("id", &T::id), field("name", &T::name),
                         field("friendly_name", "friendlyName", &T::friendly_name), field("x", &T::x),
                         field("y", &T::y), field("width", &T::width), field("height", &T::height),
                         field("scale_factor", "scaleFactor", &T::scale_factor),
                         field("window_type", "windowType", &T::window_type),
                         field("properties", &T::properties));
}

inline bool operator==(const RenderingWindowType& a, const RenderingWindowType& b) {
    return jsonio::equal(a, b);
}

}  // namespace records
