#include "engine/detail/pixel_rows.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/bgrx_to_rgba.hpp"

namespace engine::detail {

PixelSource source_of(const Image& image) {
    return {image.first_row(), image.stride(), image.layout(), image.width, image.height};
}

std::uint32_t reduced_size(std::uint32_t size, unsigned shift) {
    if (shift >= 32) return 1;
    const std::uint64_t step = std::uint64_t{1} << shift;
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(1, (std::uint64_t{size} + step - 1) / step));
}

RowRange reduced_rows(RowRange source_rows, unsigned shift, std::uint32_t reduced_height) {
    if (source_rows.empty()) return {};
    const std::uint32_t first = source_rows.first >> shift;
    const std::uint64_t step = std::uint64_t{1} << shift;
    const auto end = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(reduced_height, (std::uint64_t{source_rows.end} + step - 1) >> shift));
    return RowRange{std::min(first, reduced_height), end};
}

namespace {

// Kept apart from their callers so that the compiler sees plain pointers and vectorises them.

// Two rows into one, two columns into one: the sums of the even and of the odd bytes of four
// pixels fit the 16-bit halves of a word.
void halve_row(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, std::size_t width,
               bool bgrx) {
    std::size_t x = 0;
#if defined(__SSE2__)
    // Four pixels out of eight and eight, in 16-bit lanes: the same sums and rounding as below.
    const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xff000000u));
    const auto pairs = [&](const std::uint8_t* t, const std::uint8_t* b) {
        const __m128i top4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
        const __m128i bottom4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
        const __m128i first = _mm_add_epi16(_mm_unpacklo_epi8(top4, zero), _mm_unpacklo_epi8(bottom4, zero));
        const __m128i second = _mm_add_epi16(_mm_unpackhi_epi8(top4, zero), _mm_unpackhi_epi8(bottom4, zero));
        // Each pixel's sum beside its right neighbour's: the low four lanes of each half.
        return _mm_unpacklo_epi64(_mm_add_epi16(first, _mm_srli_si128(first, 8)),
                                  _mm_add_epi16(second, _mm_srli_si128(second, 8)));
    };
    for (; x + 4 <= width; x += 4) {
        __m128i low = _mm_srli_epi16(_mm_add_epi16(pairs(top + 8 * x, bottom + 8 * x), two), 2);
        __m128i high = _mm_srli_epi16(_mm_add_epi16(pairs(top + 8 * x + 16, bottom + 8 * x + 16), two), 2);
        if (bgrx) {
            constexpr int kSwapRedBlue = _MM_SHUFFLE(3, 0, 1, 2);
            low = _mm_shufflehi_epi16(_mm_shufflelo_epi16(low, kSwapRedBlue), kSwapRedBlue);
            high = _mm_shufflehi_epi16(_mm_shufflelo_epi16(high, kSwapRedBlue), kSwapRedBlue);
        }
        __m128i out = _mm_packus_epi16(low, high);
        if (bgrx) out = _mm_or_si128(out, opaque);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x), out);
    }
#endif
    for (; x < width; ++x) {
        std::uint32_t a, b, c, d;
        std::memcpy(&a, top + 8 * x, 4);
        std::memcpy(&b, top + 8 * x + 4, 4);
        std::memcpy(&c, bottom + 8 * x, 4);
        std::memcpy(&d, bottom + 8 * x + 4, 4);
        constexpr std::uint32_t m = 0x00ff00ffu;
        const std::uint32_t even = (((a & m) + (b & m) + (c & m) + (d & m) + 0x00020002u) >> 2) & m;
        const std::uint32_t odd =
            ((((a >> 8) & m) + ((b >> 8) & m) + ((c >> 8) & m) + ((d >> 8) & m) + 0x00020002u) >> 2) & m;
        std::uint32_t p = even | (odd << 8);
        if (bgrx) p = ((p & 0xffu) << 16) | ((p >> 16) & 0xffu) | (p & 0xff00u) | 0xff000000u;
        std::memcpy(dst + 4 * x, &p, 4);
    }
}

// One block's mean, R, G, B, A, of `count` pixels whose sums are `sum`.
void store_mean(const std::uint32_t* sum, std::uint32_t count, bool bgrx, std::uint8_t* dst) {
    const std::uint32_t half = count / 2;
    if (bgrx) {
        dst[0] = static_cast<std::uint8_t>((sum[2] + half) / count);
        dst[1] = static_cast<std::uint8_t>((sum[1] + half) / count);
        dst[2] = static_cast<std::uint8_t>((sum[0] + half) / count);
        dst[3] = 255;
    } else {
        for (std::size_t c = 0; c < 4; ++c) dst[c] = static_cast<std::uint8_t>((sum[c] + half) / count);
    }
}

// Any shift, any edge: the block's source rows are added up column by column (a plain run over
// the bytes, which vectorises), then each block's columns, then divided.
template <typename Sum>
void add_row(const std::uint8_t* src, Sum* acc, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) acc[i] = static_cast<Sum>(acc[i] + src[i]);
}

// 16-bit sums hold up to 257 rows of 255, so up to 2^8 rows; larger blocks take 32 bits.
template <typename Sum>
void reduce_row_any(const PixelSource& s, unsigned shift, std::uint32_t y, std::uint8_t* dst,
                    std::vector<Sum>& sums) {
    const std::uint32_t step = 1u << shift;
    const std::uint32_t width = reduced_size(s.width, shift);
    const std::uint32_t row0 = y << shift;
    const std::uint32_t rows = std::min(step, s.height - row0);
    sums.assign(std::size_t{s.width} * 4, 0);
    for (std::uint32_t r = 0; r < rows; ++r)
        add_row(s.first_row + (row0 + r) * s.stride, sums.data(), std::size_t{s.width} * 4);
    const bool bgrx = s.layout == PixelLayout::Bgrx;
    for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint32_t column0 = x << shift, columns = std::min(step, s.width - column0);
        std::uint32_t sum[4] = {};
        for (std::uint32_t c = column0; c < column0 + columns; ++c)
            for (std::size_t k = 0; k < 4; ++k) sum[k] += sums[std::size_t{c} * 4 + k];
        store_mean(sum, columns * rows, bgrx, dst + std::size_t{4} * x);
    }
}

}  // namespace

void reduce_rows(const PixelSource& s, unsigned shift, std::uint8_t* dst, std::size_t pitch,
                 std::uint32_t first, std::uint32_t end) {
    if (s.width == 0 || s.height == 0 || s.first_row == nullptr) return;
    shift = std::min(shift, 31u);
    const bool bgrx = s.layout == PixelLayout::Bgrx;
    if (shift == 0) {
        for (std::uint32_t y = first; y < end && y < s.height; ++y) {
            const std::uint8_t* src = s.first_row + y * s.stride;
            if (bgrx)
                base::bgrx_row_to_rgba(src, dst + (y - first) * pitch, s.width);
            else
                std::memcpy(dst + (y - first) * pitch, src, std::size_t{s.width} * 4);
        }
        return;
    }
    const std::uint32_t height = reduced_size(s.height, shift);
    std::vector<std::uint16_t> sums;
    std::vector<std::uint32_t> wide_sums;
    for (std::uint32_t y = first; y < end && y < height; ++y) {
        std::uint8_t* out = dst + (y - first) * pitch;
        if (shift == 1 && 2 * y + 1 < s.height) {
            const std::uint8_t* top = s.first_row + std::size_t{2} * y * s.stride;
            halve_row(top, top + s.stride, out, s.width / 2, bgrx);
            if (s.width % 2 == 0) continue;
            // The last, single column's block.
            std::uint32_t sum[4] = {};
            for (std::size_t r = 0; r < 2; ++r)
                for (std::size_t c = 0; c < 4; ++c)
                    sum[c] += top[r * s.stride + std::size_t{4} * (s.width - 1) + c];
            store_mean(sum, 2, bgrx, out + std::size_t{4} * (s.width / 2));
            continue;
        }
        if (shift <= 8)
            reduce_row_any(s, shift, y, out, sums);
        else
            reduce_row_any(s, shift, y, out, wide_sums);
    }
}

}  // namespace engine::detail
