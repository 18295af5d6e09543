#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

#include "vidra/capturer.hpp"
#include "vidra/frame.hpp"

namespace {

using vidra::CaptureArea;
using vidra::FrameSize;

struct SizeCase {
    double width;
    double height;
    std::uint8_t code;
    FrameSize expected;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height << " code " << int{c.code};
}

class OutputFrameSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(OutputFrameSize, FollowsTheResolutionTable) {
    const auto& c = GetParam();
    const CaptureArea area = vidra::capture_area_of(std::nullopt, c.width, c.height);
    EXPECT_EQ(vidra::output_frame_size_of(area, c.code), c.expected)
        << c.width << "x" << c.height << " code " << int{c.code};
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutputFrameSize,
    ::testing::Values(SizeCase{2560, 1440, 2, {1920, 1080}}, SizeCase{1366, 768, 1, {1280, 718}},
                      SizeCase{3440, 1440, 2, {1920, 802}}, SizeCase{1080, 1920, 2, {1080, 1920}},
                      SizeCase{1921, 1081, 6, {1920, 1080}}, SizeCase{0, 0, 2, {0, 0}},
                      SizeCase{0, 0, 6, {0, 0}},
                      // every step of the table on a 7680 x 4320 target
                      SizeCase{7680, 4320, 0, {640, 360}}, SizeCase{7680, 4320, 1, {1280, 720}},
                      SizeCase{7680, 4320, 3, {2560, 1440}}, SizeCase{7680, 4320, 4, {3840, 2160}},
                      SizeCase{7680, 4320, 5, {7680, 4320}},
                      // never larger than the target, and even
                      SizeCase{1279, 721, 5, {1278, 720}},
                      // a zero height: the aspect is infinite and the height 0
                      SizeCase{1920, 0, 2, {1920, 0}},
                      // codes past the table give the captured size
                      SizeCase{801, 601, 200, {800, 600}}));

TEST(OutputFrameSize, SaturatesNonFiniteAndHugeAreas) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(vidra::output_frame_size_of({0, 0, nan, nan}, 2), (FrameSize{0, 0}));
    EXPECT_EQ(vidra::output_frame_size_of({0, 0, -10, -10}, 6), (FrameSize{0, 0}));
    EXPECT_EQ(vidra::output_frame_size_of({0, 0, 1e12, 1e12}, 6), (FrameSize{4294967294u, 4294967294u}));
}

struct CropCase {
    vidra::CropArea crop;
    CaptureArea expected;
};

void PrintTo(const CropCase& c, std::ostream* os) {
    *os << "(" << c.crop.x << ", " << c.crop.y << ", " << c.crop.width << ", " << c.crop.height << ")";
}

class CropRounding : public ::testing::TestWithParam<CropCase> {};

TEST_P(CropRounding, LandsOnEvenPixels) {
    const auto& c = GetParam();
    EXPECT_EQ(vidra::capture_area_of(c.crop, 1920, 1080), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, CropRounding,
                         ::testing::Values(CropCase{{3.7, 4.2, 101.0, 99.5}, {4, 4, 102, 100}},
                                           CropCase{{5, 0, 2, 0.9}, {6, 0, 2, 0}},
                                           CropCase{{0.1, 1.0, 1.9, 7.99}, {0, 2, 2, 8}},
                                           // negative values move down to the even number
                                           CropCase{{-3.0, -3.2, -1.5, -0.5}, {-4, -4, -2, -2}}));

TEST(CaptureArea, WithoutCropIsTheWholeTarget) {
    EXPECT_EQ(vidra::capture_area_of(std::nullopt, 1366, 768), (CaptureArea{0, 0, 1366, 768}));
}

TEST(CaptureError, PrintsTheBareName) {
    EXPECT_EQ(vidra::error_name(vidra::CaptureError::NotSupported), "NotSupported");
    EXPECT_EQ(vidra::error_name(vidra::CaptureError::PermissionNotGranted), "PermissionNotGranted");
    EXPECT_EQ(vidra::RecvError::text(), "RecvError");
}

TEST(VideoFrame, DebugFormNamesKindRecordAndFields) {
    vidra::RGBFrame rgb;
    rgb.display_time = vidra::SystemTime(std::chrono::milliseconds(12'500));
    rgb.width = 1;
    rgb.height = 1;
    rgb.data = {1, 2, 3};
    EXPECT_EQ(vidra::debug_string(vidra::VideoFrame(rgb)),
              "RGB(RGBFrame { display_time: 12.500000000s, width: 1, height: 1, data: [1, 2, 3] })");

    vidra::BGRFrame bgr;
    bgr.data.assign(20, 7);
    const auto text = vidra::debug_string(vidra::VideoFrame(bgr));
    EXPECT_EQ(text.rfind("BGR0(BGRFrame { ", 0), 0u) << text;
    EXPECT_NE(text.find("7, ... (20 bytes)]"), std::string::npos) << text;

    vidra::YUVFrame yuv;
    yuv.luminance_stride = 4;
    EXPECT_NE(vidra::debug_string(vidra::VideoFrame(yuv)).find("YUVFrame(YUVFrame { "), std::string::npos);
    EXPECT_NE(vidra::debug_string(vidra::VideoFrame(yuv)).find("luminance_stride: 4"), std::string::npos);
}

}  // namespace
