#pragma once
// Frames handed out by a capturer.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vidra {

using SystemTime = std::chrono::system_clock::time_point;
using Bytes = std::vector<std::uint8_t>;

struct YUVFrame {
    SystemTime display_time;
    std::int32_t width = 0;
    std::int32_t height = 0;
    Bytes luminance_bytes;
    std::int32_t luminance_stride = 0;
    Bytes chrominance_bytes;
    std::int32_t chrominance_stride = 0;
};

// The packed records: `data` is 3 (RGB, BGR) or 4 bytes per pixel, rows top to bottom, no padding.
struct RGBFrame {
    SystemTime display_time;
    std::int32_t width = 0;
    std::int32_t height = 0;
    Bytes data;
};
struct RGBxFrame : RGBFrame {};
struct XBGRFrame : RGBFrame {};
struct BGRxFrame : RGBFrame {};
struct BGRFrame : RGBFrame {};
struct BGRAFrame : RGBFrame {};

// Alternatives in the order of VideoFrameKind.
using VideoFrame = std::variant<YUVFrame, RGBFrame, RGBxFrame, XBGRFrame, BGRxFrame, BGRFrame, BGRAFrame>;

enum class VideoFrameKind { YUVFrame, RGB, RGBx, XBGR, BGRx, BGR0, BGRA };

inline VideoFrameKind kind_of(const VideoFrame& frame) {
    return static_cast<VideoFrameKind>(frame.index());
}
std::string_view kind_name(VideoFrameKind kind);

// Kind name, then the record's name and its fields in braces, e.g.
// `BGRA(BGRAFrame { display_time: 12.5s, width: 2, height: 1, data: [1, 2, ...] })`.
// Long byte lists are cut after their first bytes and give their length.
std::string debug_string(const VideoFrame& frame);

enum class SampleFormat : std::uint8_t { I8, I16, I32, I64, U8, U16, U32, U64, F32, F64 };
std::uint32_t sample_size(SampleFormat format);

struct AudioFrame {
    Bytes bytes;  // interleaved
    std::uint64_t sample_count = 0;
    SystemTime capture_time;
    std::uint32_t sample_rate = 0;
    std::uint16_t channel_count = 0;
    bool planar = false;
    SampleFormat format = SampleFormat::F32;
};

using CaptureFrame = std::variant<VideoFrame, AudioFrame>;

}  // namespace vidra
