#pragma once
// Turning an image's pixels, own or lent, into the R, G, B, A rows of a texture: at full size, or
// reduced by a power of two with a box filter, a range of rows at a time.
#include "engine/mesh.hpp"

#include <cstddef>
#include <cstdint>

namespace engine::detail {

struct PixelSource {
    const std::uint8_t* first_row = nullptr;
    std::size_t stride = 0;
    PixelLayout layout = PixelLayout::Rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

PixelSource source_of(const Image& image);

// A side of `size` pixels reduced `shift` times by half, rounded up (blocks at the far edges are
// cut), never below one pixel.
std::uint32_t reduced_size(std::uint32_t size, unsigned shift);

// The reduced rows that read source rows [first, end).
RowRange reduced_rows(RowRange source_rows, unsigned shift, std::uint32_t reduced_height);

// Writes rows [first, end) of `source` reduced `shift` times: each pixel the rounded mean of its
// block of 2^shift x 2^shift source pixels (fewer at the far edges), R, G, B, A, row `first` at
// `dst` and the next ones `pitch` bytes apart. Shift 0 is a plain copy into R, G, B, A order.
void reduce_rows(const PixelSource& source, unsigned shift, std::uint8_t* dst, std::size_t pitch,
                 std::uint32_t first, std::uint32_t end);

}  // namespace engine::detail
