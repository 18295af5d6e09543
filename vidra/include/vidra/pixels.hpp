#pragma once
// Byte-order work on captured frames that their consumers need as well.
#include <cstddef>
#include <cstdint>

namespace vidra {

// Swaps bytes 0 and 2 of each 4-byte pixel (R, G, B, A to B, G, R, A and back), data-parallel.
// `src` and `dst` hold `pixel_count` pixels each; they may be the same buffer.
void swap_red_blue(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixel_count);

}  // namespace vidra
