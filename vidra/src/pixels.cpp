#include "pixels.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/bgrx_to_rgba.hpp"
#include "base/parallel.hpp"
#include "vidra/pixels.hpp"

namespace vidra::detail {

void pack_rows(const std::uint8_t* src, std::size_t src_pitch, std::size_t row_bytes, std::size_t height,
               std::uint8_t* dst) {
    if (src_pitch == row_bytes) {
        if (height > 0) std::memcpy(dst, src, row_bytes * height);
        return;
    }
    base::parallel_rows(height, [&](std::size_t begin, std::size_t end) {
        for (std::size_t y = begin; y < end; ++y)
            std::memcpy(dst + y * row_bytes, src + y * src_pitch, row_bytes);
    });
}

namespace {

void bgrx_row_to_bgra(const std::uint8_t* src, std::uint8_t* dst, std::size_t width) {
    for (std::size_t x = 0; x < width; ++x) {
        std::uint32_t p;
        std::memcpy(&p, src + 4 * x, 4);
        p |= 0xff000000u;
        std::memcpy(dst + 4 * x, &p, 4);
    }
}

}  // namespace

void convert_bgrx(const std::uint8_t* src, std::size_t src_pitch, std::size_t width, std::size_t height,
                  std::uint8_t* dst, std::size_t dst_pitch, PixelOrder order) {
    const auto row = order == PixelOrder::BGRA ? bgrx_row_to_bgra : base::bgrx_row_to_rgba;
    base::parallel_rows(height, [&](std::size_t begin, std::size_t end) {
        for (std::size_t y = begin; y < end; ++y) row(src + y * src_pitch, dst + y * dst_pitch, width);
    });
}

void draw_cursor(std::uint8_t* frame, std::size_t width, std::size_t height, long x, long y,
                 const unsigned long* cursor, std::size_t cursor_width, std::size_t cursor_height,
                 PixelOrder order) {
    const std::size_t red = order == PixelOrder::RGBA ? 0 : 2;
    const std::size_t blue = 2 - red;
    for (std::size_t cy = 0; cy < cursor_height; ++cy) {
        const long fy = y + static_cast<long>(cy);
        if (fy < 0 || fy >= static_cast<long>(height)) continue;
        for (std::size_t cx = 0; cx < cursor_width; ++cx) {
            const long fx = x + static_cast<long>(cx);
            if (fx < 0 || fx >= static_cast<long>(width)) continue;
            const unsigned long p = cursor[cy * cursor_width + cx];
            const unsigned a = static_cast<unsigned>((p >> 24) & 0xffu);
            if (a == 0) continue;
            std::uint8_t* d =
                frame + (static_cast<std::size_t>(fy) * width + static_cast<std::size_t>(fx)) * 4;
            const auto blend = [a](std::uint8_t dst, unsigned long src) {
                return static_cast<std::uint8_t>(
                    std::min(255u, static_cast<unsigned>(src & 0xffu) + dst * (255u - a) / 255u));
            };
            d[red] = blend(d[red], p >> 16);
            d[1] = blend(d[1], p >> 8);
            d[blue] = blend(d[blue], p);
        }
    }
}

void scale_nearest(const std::uint8_t* src, std::size_t src_width, std::size_t src_height, std::uint8_t* dst,
                   std::size_t dst_width, std::size_t dst_height) {
    if (src_width == 0 || src_height == 0) {
        std::memset(dst, 0, dst_width * dst_height * 4);
        return;
    }
    std::vector<std::size_t> columns(dst_width);
    for (std::size_t x = 0; x < dst_width; ++x) columns[x] = x * src_width / dst_width;
    base::parallel_rows(dst_height, [&](std::size_t begin, std::size_t end) {
        for (std::size_t y = begin; y < end; ++y) {
            const std::uint8_t* s = src + (y * src_height / dst_height) * src_width * 4;
            std::uint8_t* d = dst + y * dst_width * 4;
            for (std::size_t x = 0; x < dst_width; ++x) std::memcpy(d + 4 * x, s + 4 * columns[x], 4);
        }
    });
}

}  // namespace vidra::detail

namespace vidra {

namespace {

// Kept apart from the pool's closure so that the compiler sees plain pointers and vectorises it.
void swap_span(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i) {
        std::uint32_t p;
        std::memcpy(&p, src + 4 * i, 4);
        p = ((p & 0xffu) << 16) | ((p >> 16) & 0xffu) | (p & 0xff00ff00u);
        std::memcpy(dst + 4 * i, &p, 4);
    }
}

}  // namespace

void swap_red_blue(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixel_count) {
    constexpr std::size_t chunk = 4096;  // pixels per part handed to the pool
    const std::size_t chunks = (pixel_count + chunk - 1) / chunk;
    base::parallel_rows(chunks, [&](std::size_t begin, std::size_t end) {
        const std::size_t first = begin * chunk;
        const std::size_t last = std::min(pixel_count, end * chunk);
        swap_span(src + 4 * first, dst + 4 * first, last - first);
    });
}

}  // namespace vidra
