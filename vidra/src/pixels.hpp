#pragma once
// Pixel work shared by the engines: packing padded rows and turning B, G, R, X into 4-byte pixels
// with an opaque alpha, data-parallel over rows.
#include <cstddef>
#include <cstdint>

namespace vidra::detail {

// Copies `height` rows of `row_bytes` bytes from rows `src_pitch` apart into packed rows.
void pack_rows(const std::uint8_t* src, std::size_t src_pitch, std::size_t row_bytes, std::size_t height,
               std::uint8_t* dst);

enum class PixelOrder { BGRA, RGBA };

// Converts `width` x `height` B, G, R, X pixels into `order` with alpha 255.
void convert_bgrx(const std::uint8_t* src, std::size_t src_pitch, std::size_t width, std::size_t height,
                  std::uint8_t* dst, std::size_t dst_pitch, PixelOrder order);

// Blends a cursor image (premultiplied A, R, G, B in the low 32 bits of each item, rows packed)
// over a packed `order` frame with its top-left corner at (x, y); the part off the frame is cut.
void draw_cursor(std::uint8_t* frame, std::size_t width, std::size_t height, long x, long y,
                 const unsigned long* cursor, std::size_t cursor_width, std::size_t cursor_height,
                 PixelOrder order);

// Nearest-neighbour resampling of 4-byte pixels from a packed source to a packed destination.
void scale_nearest(const std::uint8_t* src, std::size_t src_width, std::size_t src_height, std::uint8_t* dst,
                   std::size_t dst_width, std::size_t dst_height);

}  // namespace vidra::detail
