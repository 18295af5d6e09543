#include "vidra/capturer.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine.hpp"
#include "saturate.hpp"
#include "vidra/fatal.hpp"
#include "vidra/utils.hpp"

namespace vidra {

std::string_view error_name(CaptureError error) {
    switch (error) {
        case CaptureError::NotSupported: return "NotSupported";
        case CaptureError::PermissionNotGranted: return "PermissionNotGranted";
    }
    return "NotSupported";
}

Capturer::Capturer(CaptureOptions options, std::unique_ptr<detail::Engine> engine,
                   base::Receiver<CaptureFrame> frames)
    : options_(std::move(options)), engine_(std::move(engine)), frames_(std::move(frames)) {}
Capturer::Capturer(Capturer&&) noexcept = default;
Capturer& Capturer::operator=(Capturer&&) noexcept = default;
// The engine goes first: its threads hold senders of the channel whose receiver follows.
Capturer::~Capturer() {
    engine_.reset();
}

base::Result<Capturer, CaptureError> build_capturer(CaptureOptions options) {
    if (!is_supported()) return base::make_unexpected(CaptureError::NotSupported);
    auto [sender, receiver] = base::unbounded<CaptureFrame>();
    auto engine = detail::make_engine(options, std::move(sender));
    if (!engine) throw FatalError("Failed to create the capture engine: " + engine.error().detail);
    return Capturer(std::move(options), std::move(*engine), std::move(receiver));
}

void start_capture(Capturer& capturer) {
    capturer.engine_->start();
}

void stop_capture(Capturer& capturer) {
    capturer.engine_->stop();
}

bool capture_closed(const Capturer& capturer) {
    return capturer.engine_->closed();
}

// GCC 12 sees the variant's inactive audio members as maybe-uninitialised when the frame moves
// from one expected into another; they are never read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
base::Result<CaptureFrame, RecvError> next_frame(Capturer& capturer) {
    auto frame = capturer.frames_.recv();
    if (!frame) return base::make_unexpected(RecvError{});
    return std::move(*frame);
}

std::optional<base::Result<CaptureFrame, RecvError>> next_frame_for(Capturer& capturer,
                                                                    std::chrono::milliseconds timeout) {
    auto frame = capturer.frames_.recv_timeout(timeout);
    if (frame) return base::Result<CaptureFrame, RecvError>(std::move(*frame));
    if (frame.error() == base::RecvError::Timeout) return std::nullopt;
    return base::Result<CaptureFrame, RecvError>(base::make_unexpected(RecvError{}));
}
#pragma GCC diagnostic pop

namespace {

// floor(v), moved up to the next even number for non-negative values (the remainder keeps the
// sign of floor(v), so negative odd values move down).
double even_floor(double v) {
    const double f = std::floor(v);
    return f + std::fmod(f, 2.0);
}

}  // namespace

CaptureArea capture_area_of(const std::optional<CropArea>& crop, double base_width, double base_height) {
    if (!crop) return {0.0, 0.0, base_width, base_height};
    return {even_floor(crop->x), even_floor(crop->y), even_floor(crop->width), even_floor(crop->height)};
}

FrameSize output_frame_size_of(const CaptureArea& area, std::uint8_t output_resolution) {
    static constexpr std::uint32_t widths[] = {640, 1280, 1920, 2560, 3840, 7680};
    const auto cw = detail::saturate<std::uint32_t>(area.width);
    const auto ch = detail::saturate<std::uint32_t>(area.height);
    FrameSize size{cw, ch};
    if (output_resolution < std::size(widths)) {
        const std::uint32_t base = widths[output_resolution];
        const float aspect = static_cast<float>(area.width) / static_cast<float>(area.height);
        const float h = std::floor(static_cast<float>(base) / aspect);
        size.width = std::min(base, cw);
        size.height = std::min(detail::saturate<std::uint32_t>(h), ch);
    }
    size.width &= ~1u;
    size.height &= ~1u;
    return size;
}

CaptureArea capture_area(const CaptureOptions& options) {
    const auto [w, h] = detail::base_size(options.target);
    return capture_area_of(options.crop_area, w, h);
}

FrameSize output_frame_size(const CaptureOptions& options) {
    return output_frame_size_of(capture_area(options), options.output_resolution);
}

}  // namespace vidra
