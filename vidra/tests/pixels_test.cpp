#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <vector>

#include "pixels.hpp"
#include "vidra/pixels.hpp"

namespace {

using vidra::detail::PixelOrder;

TEST(PackRows, DropsThePaddingOfEachRow) {
    // A 1366 x 768 box mapped with a row pitch of 5504 bytes.
    const std::size_t width = 1366, height = 768, pitch = 5504, row = width * 4;
    std::vector<std::uint8_t> mapped(pitch * height, 0xEE);
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t i = 0; i < row; ++i)
            mapped[y * pitch + i] = static_cast<std::uint8_t>((y + i) % 251);
    std::vector<std::uint8_t> packed(row * height);
    vidra::detail::pack_rows(mapped.data(), pitch, row, height, packed.data());
    ASSERT_EQ(packed.size(), 4'196'352u);
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t i = 0; i < row; ++i)
            ASSERT_EQ(packed[y * row + i], static_cast<std::uint8_t>((y + i) % 251)) << y << "," << i;
}

TEST(PackRows, EqualPitchIsOneCopy) {
    std::vector<std::uint8_t> src(std::size_t{64} * 3);
    std::iota(src.begin(), src.end(), std::uint8_t{0});
    std::vector<std::uint8_t> dst(src.size());
    vidra::detail::pack_rows(src.data(), 64, 64, 3, dst.data());
    EXPECT_EQ(dst, src);
}

TEST(ConvertBgrx, SetsOpaqueAlphaInEitherOrder) {
    // Two rows of two pixels, the source rows 12 bytes apart (4 bytes of padding).
    const std::vector<std::uint8_t> src = {10, 20, 30, 0, 40, 50, 60, 7, 0xAA, 0xAA, 0xAA, 0xAA,
                                           1,  2,  3,  9, 4,  5,  6,  0, 0xAA, 0xAA, 0xAA, 0xAA};
    std::vector<std::uint8_t> bgra(16);
    vidra::detail::convert_bgrx(src.data(), 12, 2, 2, bgra.data(), 8, PixelOrder::BGRA);
    EXPECT_EQ(bgra,
              (std::vector<std::uint8_t>{10, 20, 30, 255, 40, 50, 60, 255, 1, 2, 3, 255, 4, 5, 6, 255}));
    std::vector<std::uint8_t> rgba(16);
    vidra::detail::convert_bgrx(src.data(), 12, 2, 2, rgba.data(), 8, PixelOrder::RGBA);
    EXPECT_EQ(rgba,
              (std::vector<std::uint8_t>{30, 20, 10, 255, 60, 50, 40, 255, 3, 2, 1, 255, 6, 5, 4, 255}));
}

TEST(ConvertBgrx, ManyRowsAreAllConverted) {
    const std::size_t width = 37, height = 1001;
    std::vector<std::uint8_t> src(width * height * 4);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i % 253);
    std::vector<std::uint8_t> dst(src.size());
    vidra::detail::convert_bgrx(src.data(), width * 4, width, height, dst.data(), width * 4,
                                PixelOrder::RGBA);
    for (std::size_t p = 0; p < width * height; ++p) {
        ASSERT_EQ(dst[4 * p], src[4 * p + 2]);
        ASSERT_EQ(dst[4 * p + 1], src[4 * p + 1]);
        ASSERT_EQ(dst[4 * p + 2], src[4 * p]);
        ASSERT_EQ(dst[4 * p + 3], 255);
    }
}

TEST(ScaleNearest, PicksTheNearestSourcePixel) {
    // 4 x 2 source, pixel value = its index, scaled to 2 x 1.
    std::vector<std::uint8_t> src(std::size_t{4} * 2 * 4);
    for (std::size_t p = 0; p < 8; ++p)
        for (std::size_t c = 0; c < 4; ++c) src[4 * p + c] = static_cast<std::uint8_t>(p);
    std::vector<std::uint8_t> dst(std::size_t{2} * 1 * 4);
    vidra::detail::scale_nearest(src.data(), 4, 2, dst.data(), 2, 1);
    EXPECT_EQ(dst, (std::vector<std::uint8_t>{0, 0, 0, 0, 2, 2, 2, 2}));
}

}  // namespace

namespace {

TEST(DrawCursor, BlendsPremultipliedPixelsAndCutsAtTheEdges) {
    // A 3 x 1 grey frame; a 2 x 1 cursor: opaque red, then half-transparent blue (premultiplied).
    const unsigned long cursor[] = {0xFFFF0000ul, 0x80000080ul};
    std::vector<std::uint8_t> rgba = {100, 100, 100, 255, 100, 100, 100, 255, 100, 100, 100, 255};
    vidra::detail::draw_cursor(rgba.data(), 3, 1, 1, 0, cursor, 2, 1, PixelOrder::RGBA);
    EXPECT_EQ(rgba, (std::vector<std::uint8_t>{100, 100, 100, 255, 255, 0, 0, 255, 49, 49, 177, 255}));

    std::vector<std::uint8_t> bgra = {100, 100, 100, 255, 100, 100, 100, 255};
    // Hanging off the left edge: only its second pixel lands, on the frame's first.
    vidra::detail::draw_cursor(bgra.data(), 2, 1, -1, 0, cursor, 2, 1, PixelOrder::BGRA);
    EXPECT_EQ(bgra, (std::vector<std::uint8_t>{177, 49, 49, 255, 100, 100, 100, 255}));
    // Wholly off the frame: nothing changes.
    vidra::detail::draw_cursor(bgra.data(), 2, 1, 0, 5, cursor, 2, 1, PixelOrder::BGRA);
    EXPECT_EQ(bgra, (std::vector<std::uint8_t>{177, 49, 49, 255, 100, 100, 100, 255}));
}

}  // namespace

namespace {

TEST(SwapRedBlue, SwapsBytesZeroAndTwoOfEveryPixel) {
    // Past one part of the pool, and not a whole number of parts.
    const std::size_t pixels = 3 * 4096 * 40 + 7;
    std::vector<std::uint8_t> src(pixels * 4);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i * 7 % 251);
    std::vector<std::uint8_t> dst(src.size());
    vidra::swap_red_blue(src.data(), dst.data(), pixels);
    for (std::size_t p = 0; p < pixels; ++p) {
        ASSERT_EQ(dst[4 * p], src[4 * p + 2]) << p;
        ASSERT_EQ(dst[4 * p + 1], src[4 * p + 1]) << p;
        ASSERT_EQ(dst[4 * p + 2], src[4 * p]) << p;
        ASSERT_EQ(dst[4 * p + 3], src[4 * p + 3]) << p;
    }
    // In place, twice, gives the original back.
    vidra::swap_red_blue(dst.data(), dst.data(), pixels);
    EXPECT_EQ(dst, src);
    vidra::swap_red_blue(nullptr, nullptr, 0);
}

}  // namespace
