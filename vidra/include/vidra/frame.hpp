#pragma once
// Frames handed out by a capturer.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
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

// Rows `first` up to, not including, `end` of a frame.
struct RowRange {
    std::uint32_t first = 0;
    std::uint32_t end = 0;

    bool empty() const { return end <= first; }
    friend bool operator==(const RowRange&, const RowRange&) = default;
};

// The smallest range holding both (an empty one adds nothing).
inline RowRange merged(RowRange a, RowRange b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.first, b.first), std::max(a.end, b.end)};
}

// The packed records: `data` is 3 (RGB, BGR) or 4 bytes per pixel, rows top to bottom, no padding.
struct RGBFrame {
    SystemTime display_time;
    std::int32_t width = 0;
    std::int32_t height = 0;
    Bytes data;
    // Set instead of `data` when the engine lends its own buffer (options' `lend_frames`): the
    // first row, rows `stride` bytes apart. While any copy of `lent` is held the engine leaves
    // those pixels as they are; it reads into another buffer or waits.
    std::shared_ptr<const std::uint8_t> lent;
    std::size_t stride = 0;
    // The rows that differ from the capture's previous frame; none: possibly every row (a first
    // frame, or an engine that cannot tell). A frame in which nothing changed is not sent.
    std::optional<RowRange> changed_rows;
};

// The first pixel of a packed frame and the distance between its rows, wherever its pixels are.
inline const std::uint8_t* first_row(const RGBFrame& frame) {
    return frame.lent ? frame.lent.get() : frame.data.data();
}
inline std::size_t row_stride(const RGBFrame& frame, std::size_t bytes_per_pixel = 4) {
    return frame.lent ? frame.stride : static_cast<std::size_t>(std::max(frame.width, 0)) * bytes_per_pixel;
}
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
