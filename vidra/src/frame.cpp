#include "vidra/frame.hpp"

#include <fmt/format.h>

#include <type_traits>

namespace vidra {

std::string_view kind_name(VideoFrameKind kind) {
    switch (kind) {
        case VideoFrameKind::YUVFrame: return "YUVFrame";
        case VideoFrameKind::RGB: return "RGB";
        case VideoFrameKind::RGBx: return "RGBx";
        case VideoFrameKind::XBGR: return "XBGR";
        case VideoFrameKind::BGRx: return "BGRx";
        case VideoFrameKind::BGR0: return "BGR0";
        case VideoFrameKind::BGRA: return "BGRA";
    }
    return "?";
}

std::uint32_t sample_size(SampleFormat format) {
    switch (format) {
        case SampleFormat::I8:
        case SampleFormat::U8: return 1;
        case SampleFormat::I16:
        case SampleFormat::U16: return 2;
        case SampleFormat::I32:
        case SampleFormat::U32:
        case SampleFormat::F32: return 4;
        case SampleFormat::I64:
        case SampleFormat::U64:
        case SampleFormat::F64: return 8;
    }
    return 1;
}

namespace {

// A whole frame's bytes would make a line of megabytes: show the first ones and the length.
std::string bytes_text(const Bytes& bytes) {
    constexpr std::size_t shown = 16;
    std::string text = "[";
    for (std::size_t i = 0; i < bytes.size() && i < shown; ++i) {
        if (i > 0) text += ", ";
        text += fmt::format("{}", bytes[i]);
    }
    if (bytes.size() > shown) text += fmt::format(", ... ({} bytes)", bytes.size());
    text += "]";
    return text;
}

std::string time_text(SystemTime time) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    return fmt::format("{}.{:09}s", ns / 1'000'000'000, ns % 1'000'000'000);
}

std::string_view record_name(const VideoFrame& frame) {
    static constexpr std::string_view names[] = {"YUVFrame",  "RGBFrame", "RGBxFrame", "XBGRFrame",
                                                 "BGRxFrame", "BGRFrame", "BGRAFrame"};
    return names[frame.index()];
}

}  // namespace

std::string debug_string(const VideoFrame& frame) {
    const std::string fields = std::visit(
        [](const auto& f) {
            std::string text = fmt::format("display_time: {}, width: {}, height: {}",
                                           time_text(f.display_time), f.width, f.height);
            if constexpr (std::is_same_v<std::decay_t<decltype(f)>, YUVFrame>) {
                text += fmt::format(
                    ", luminance_bytes: {}, luminance_stride: {}, chrominance_bytes: {}, "
                    "chrominance_stride: {}",
                    bytes_text(f.luminance_bytes), f.luminance_stride, bytes_text(f.chrominance_bytes),
                    f.chrominance_stride);
            } else {
                text += fmt::format(", data: {}", bytes_text(f.data));
            }
            return text;
        },
        frame);
    return fmt::format("{}({} {{ {} }})", kind_name(kind_of(frame)), record_name(frame), fields);
}

}  // namespace vidra
