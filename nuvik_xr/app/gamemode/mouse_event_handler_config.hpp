#pragma once
// The mouse handler's settings and their stored JSON text.
#include <stdexcept>
#include <string>
#include <string_view>

namespace nvx {

struct MouseEventHandlerConfig {
    // Cursor pixels per radian of head rotation; always finite.
    double sensitivity = 2000.0;
    bool invert = false;

    bool operator==(const MouseEventHandlerConfig&) const = default;

    static MouseEventHandlerConfig defaultConfig() { return {}; }
    // One JSON object: "sensitivity" a real literal (an integer literal is refused), "invert" a
    // bool, absent or null. Throws std::runtime_error with the reason otherwise, and for a
    // sensitivity that is not finite.
    static MouseEventHandlerConfig fromJson(std::string_view json);
    // {"sensitivity":2000.0,"invert":false}
    std::string toJson() const;
};

// A real as the editors and cards show it: shortest digits, a whole number keeps ".0".
std::string realText(double value);

}  // namespace nvx
