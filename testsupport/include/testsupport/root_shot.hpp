#pragma once
// A screenshot of a private X server's root window, taken with ImageMagick's `import` as a
// binary PPM: what a user of that display would see, whichever program drew it. Under Wine, of
// the X display that Wine draws on.
#include <cstddef>
#include <filesystem>
#include <vector>

#ifndef _WIN32
#include "testsupport/x_server.hpp"
#endif

namespace testsupport {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

struct RootShot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // 3 bytes a pixel, rows top to bottom

    bool empty() const { return width <= 0 || height <= 0; }
    // The pixel at (x, y); (-1, -1, -1) outside the picture.
    Rgb at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
        auto i = static_cast<std::size_t>(y * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// Writes the shot to `file` and reads it back; an empty shot when either fails.
#ifdef _WIN32
RootShot take_root_shot(const std::filesystem::path& file);
#else
RootShot take_root_shot(const XServer& server, const std::filesystem::path& file);
#endif

// A binary PPM of 8 bits a channel; an empty shot when the file is not one.
RootShot read_ppm(const std::filesystem::path& file);

}  // namespace testsupport
