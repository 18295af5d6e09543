#pragma once
// The renderer with a scripted capture in place of the capture library, `skydeck_scripted_scene`
// (a test program, never shipped): every monitor it lists is a capture target, and a screen's
// capture delivers the picture below at the monitor's capture size, a new frame every
// `kFrameInterval`. Everything else is the renderer's own start-up. Shared by the program and
// the tests that look at its screens.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace skydeck::testing::scripted_scene {

// While a file of this name is in the program's working folder, the render pipelines count as
// not ready: the loading screen stays (and the window is not made full screen) until it goes.
inline constexpr const char* kHoldLoadingFile = "hold-loading";

inline constexpr std::chrono::milliseconds kFrameInterval{500};

struct Colour {
    int r = 0, g = 0, b = 0;
};

// Saturated, far from the screens' placeholder grey, from the black around them and from the
// white of text.
inline constexpr std::array<Colour, 4> kPalette{{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}}};

// The picture's quadrants, clockwise from the top left.
enum Quadrant : int { TopLeft = 0, TopRight = 1, BottomRight = 2, BottomLeft = 3 };

// Frame 0 has the palette clockwise from the top left; each frame after it turns every colour
// one quadrant on, clockwise: a picture mirrored or turned on its way shows another order.
inline Colour colour_of(std::uint64_t frame, Quadrant quadrant) {
    return kPalette[static_cast<std::size_t>((quadrant + 4 - static_cast<int>(frame % 4)) % 4)];
}

// Frame `frame` as B, G, R, A rows, `width` x `height`; the quadrants meet at the middle.
inline std::vector<std::uint8_t> bgra_frame(std::uint64_t frame, std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * 4);
    std::size_t i = 0;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const bool right = x >= width / 2, bottom = y >= height / 2;
            const Quadrant q = bottom ? (right ? BottomRight : BottomLeft) : (right ? TopRight : TopLeft);
            const Colour c = colour_of(frame, q);
            bytes[i++] = static_cast<std::uint8_t>(c.b);
            bytes[i++] = static_cast<std::uint8_t>(c.g);
            bytes[i++] = static_cast<std::uint8_t>(c.r);
            bytes[i++] = 0xFF;
        }
    return bytes;
}

}  // namespace skydeck::testing::scripted_scene
