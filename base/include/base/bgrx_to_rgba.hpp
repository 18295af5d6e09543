#pragma once
// A row of captured B, G, R, X pixels as R, G, B, A, shared by the capture and the renderer.
// Inline, so each caller's hot loop is compiled (and vectorised) in its own optimised file.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace base {

// B, G, R, X bytes to R, G, B, A with A opaque.
inline void bgrx_row_to_rgba(const std::uint8_t* src, std::uint8_t* dst, std::size_t width) {
    for (std::size_t x = 0; x < width; ++x) {
        std::uint32_t p;
        std::memcpy(&p, src + 4 * x, 4);
        p = ((p & 0xffu) << 16) | ((p >> 16) & 0xffu) | (p & 0xff00u) | 0xff000000u;
        std::memcpy(dst + 4 * x, &p, 4);
    }
}

}  // namespace base
