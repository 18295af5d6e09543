#pragma once
// Sample windows for tests, said field by field where a test cares and left as a record's
// defaults where it does not:
//
//   RenderingWindow w = window(3).named("DP-1", "Desk").at(-2560, 120).sized(2560, 1440);
//   RenderingWindow glasses = monitor(2);  // "\\.\DISPLAY2", 1920 × 1080
#include <cstdint>
#include <string>
#include <utility>

#include "records/rendering_window.hpp"

namespace records::samples {

class WindowSample {
  public:
    explicit WindowSample(std::uint32_t id) { window_.id = id; }

    WindowSample& named(std::string name, std::string friendly_name = {}) {
        window_.name = std::move(name);
        window_.friendly_name = std::move(friendly_name);
        return *this;
    }
    WindowSample& friendly(std::string friendly_name) {
        window_.friendly_name = std::move(friendly_name);
        return *this;
    }
    WindowSample& at(std::int32_t x, std::int32_t y) {
        window_.x = x;
        window_.y = y;
        return *this;
    }
    WindowSample& sized(std::uint32_t width, std::uint32_t height) {
        window_.width = width;
        window_.height = height;
        return *this;
    }
    WindowSample& scaled(double scale_factor) {
        window_.scale_factor = scale_factor;
        return *this;
    }
    WindowSample& display(float rotation, float refresh_rate, bool is_primary) {
        window_.window_type = RenderingWindowType::display(rotation, refresh_rate, is_primary);
        return *this;
    }
    WindowSample& picked(bool is_window) {
        window_.window_type = RenderingWindowType::picked_target(is_window);
        return *this;
    }
    WindowSample& captured(RenderingWindowProperties properties) {
        window_.properties = properties;
        return *this;
    }
    WindowSample& enabled(bool on) {
        window_.properties.enabled = on;
        return *this;
    }

    // A sample stands wherever its record does.
    operator RenderingWindow() const { return window_; }

  private:
    RenderingWindow window_;
};

// A window of `id` with every other field at its default.
inline WindowSample window(std::uint32_t id) {
    return WindowSample(id);
}

// A desktop monitor as Windows names it ("\\.\DISPLAY<id>"), 1920 × 1080 at the origin.
inline WindowSample monitor(std::uint32_t id) {
    return std::move(window(id).named("\\\\.\\DISPLAY" + std::to_string(id)).sized(1920, 1080));
}

}  // namespace records::samples
