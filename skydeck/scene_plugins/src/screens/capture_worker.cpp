#include "skydeck/scene_plugins/screens/capture_worker.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>
#include <type_traits>
#include <variant>

#include "base/out.hpp"
#include "vidra/fatal.hpp"
#include "vidra/pixels.hpp"

namespace skydeck::screens {

void FrameSlot::put(ConvertedFrame frame) {
    ConvertedFrame dropped;
    {
        std::lock_guard lock(mutex_);
        if (frame_) {
            const bool same_size = frame_->width == frame.width && frame_->height == frame.height;
            if (same_size && frame.changed_rows && frame_->changed_rows)
                frame.changed_rows = vidra::merged(*frame.changed_rows, *frame_->changed_rows);
            else
                frame.changed_rows.reset();
            dropped = std::move(*frame_);
        }
        frame_ = std::move(frame);
    }
    // The replaced frame's bytes are freed, or its lent buffer handed back, after the lock is
    // released.
}

std::optional<ConvertedFrame> FrameSlot::take() {
    std::lock_guard lock(mutex_);
    std::optional<ConvertedFrame> frame = std::move(frame_);
    frame_.reset();
    return frame;
}

bool FrameSlot::has_frame() const {
    std::lock_guard lock(mutex_);
    return frame_.has_value();
}

std::optional<vidra::CaptureTarget> find_capture_target(const records::RenderingWindow& window,
                                                        const std::vector<vidra::CaptureTarget>& targets) {
    for (const auto& target : targets)
        if (target.id == window.id || target.title == window.name) return target;
    return std::nullopt;
}

std::optional<vidra::CaptureTarget> find_capture_target(const records::RenderingWindow& window) {
    return find_capture_target(window, vidra::list_targets());
}

vidra::CaptureOptions capture_options(const records::RenderingWindow& window,
                                      std::optional<vidra::CaptureTarget> target) {
    vidra::CaptureOptions options;
    options.crop_area = std::nullopt;
    options.target = std::move(target);
    options.excluded_targets = std::nullopt;
    options.frame_rate = records::value(window.properties.capture_fps);
    options.show_cursor = true;
    options.show_highlight = false;
    options.capture_audio = false;
    // The screen's image holds R, G, B, A: ask for B, G, R, A so that one swap gives it.
    options.output_type = 3;
    options.lend_frames = true;
    options.output_resolution = static_cast<std::uint8_t>(window.properties.capture_resolution);
    return options;
}

std::optional<vidra::FrameSize> capture_frame_size(const records::RenderingWindow& window) {
    auto target = find_capture_target(window);
    if (!target) return std::nullopt;
    return vidra::output_frame_size(capture_options(window, std::move(target)));
}

namespace {

std::uint32_t dimension(std::int32_t value) {
    return value < 0 ? 0u : static_cast<std::uint32_t>(value);
}

// The frame's own buffer is reused: the conversion works in place. Lent pixels that are not
// passed on as they are get a buffer of their own.
ConvertedFrame swapped(vidra::RGBFrame& frame, bool opaque) {
    if (frame.lent) {
        const std::size_t row = std::size_t{dimension(frame.width)} * 4;
        frame.data.resize(row * dimension(frame.height));
        for (std::size_t y = 0; y < dimension(frame.height); ++y)
            std::memcpy(frame.data.data() + y * row, frame.lent.get() + y * frame.stride, row);
        frame.lent.reset();
    }
    auto& bytes = frame.data;
    bytes.resize(bytes.size() / 4 * 4);
    const std::size_t pixels = bytes.size() / 4;
    vidra::swap_red_blue(bytes.data(), bytes.data(), pixels);
    if (opaque)
        for (std::size_t i = 0; i < pixels; ++i) bytes[4 * i + 3] = 255;
    ConvertedFrame out{std::move(bytes), dimension(frame.width), dimension(frame.height)};
    out.changed_rows = frame.changed_rows;
    return out;
}

// B, G, R, X rows as the capture lent them: the screen's texture converts them where it reads them.
ConvertedFrame passed_on(vidra::BGRxFrame& frame) {
    ConvertedFrame out;
    out.width = dimension(frame.width);
    out.height = dimension(frame.height);
    out.lent = std::move(frame.lent);
    out.stride = frame.stride;
    out.changed_rows = frame.changed_rows;
    return out;
}

ConvertedFrame expanded_bgr(const vidra::RGBFrame& frame) {
    const std::size_t pixels = frame.data.size() / 3;
    std::vector<std::uint8_t> bytes(pixels * 4);
    const std::uint8_t* src = frame.data.data();
    std::uint8_t* dst = bytes.data();
    for (std::size_t i = 0; i < pixels; ++i, src += 3, dst += 4) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
        dst[3] = 255;
    }
    return {std::move(bytes), dimension(frame.width), dimension(frame.height)};
}

}  // namespace

std::optional<ConvertedFrame> convert_frame(vidra::VideoFrame frame) {
    switch (vidra::kind_of(frame)) {
        case vidra::VideoFrameKind::BGRA: return swapped(std::get<vidra::BGRAFrame>(frame), false);
        case vidra::VideoFrameKind::BGRx: {
            auto& bgrx = std::get<vidra::BGRxFrame>(frame);
            // Lent rows must hold whole pixels of the frame's width, else they are copied.
            if (bgrx.lent && bgrx.width > 0 && bgrx.stride >= std::size_t{dimension(bgrx.width)} * 4)
                return passed_on(bgrx);
            return swapped(bgrx, true);
        }
        case vidra::VideoFrameKind::BGR0: return expanded_bgr(std::get<vidra::BGRFrame>(frame));
        case vidra::VideoFrameKind::YUVFrame:
        case vidra::VideoFrameKind::RGB:
        case vidra::VideoFrameKind::RGBx:
        case vidra::VideoFrameKind::XBGR: break;
    }
    base::out::line("Unhandled Frame {}", vidra::debug_string(frame));
    return std::nullopt;
}

namespace {

enum class Next { Wait, Stop };

// One turn of the loop: a frame into the slot, an audio frame dropped, nothing (time-out) to
// read the flag again, or to end once the capture has ended on its own and nothing is queued.
Next handle(std::optional<base::Result<vidra::CaptureFrame, vidra::RecvError>> next, FrameSlot& slot,
            const vidra::Capturer& capturer, CaptureProgress& progress) {
    if (!next) return vidra::capture_closed(capturer) ? Next::Stop : Next::Wait;
    if (!*next) {
        base::out::line("Failed to get next frame: {}", vidra::RecvError::text());
        // Every sender is gone: no frame can come any more, so waiting on would only spin.
        return Next::Stop;
    }
    if (auto* video = std::get_if<vidra::VideoFrame>(&**next))
        if (auto converted = convert_frame(std::move(*video))) {
            slot.put(std::move(*converted));
            progress.delivered = true;
        }
    return Next::Wait;
}

void capture(const records::RenderingWindow& window, const std::string& friendly_name, FrameSlot& slot,
             const StopFlag& stop_flag, const CaptureBackend& backend, CaptureProgress& progress,
             CaptureStart start) {
    auto target = find_capture_target(window, backend.list_targets());
    // Started again, any other target would show a picture that is not the screen's.
    if (start.again && !target) {
        if (!start.quiet) base::out::line("Target not found for screen capture: {}", friendly_name);
        return;
    }
    auto built = backend.build_capturer(capture_options(window, std::move(target)));
    if (!built) {
        if (!start.quiet) base::out::line("Failed to build capturer: {}", vidra::error_name(built.error()));
        return;
    }
    vidra::Capturer capturer = std::move(*built);
    vidra::start_capture(capturer);
    base::out::line("Started screen capture for monitor: {}", friendly_name);
    while (!stop_flag.load())
        if (handle(vidra::next_frame_for(capturer, backend.stop_check_interval), slot, capturer, progress) ==
            Next::Stop)
            break;
    base::out::line("Stopping screen capture for monitor: {}", friendly_name);
    vidra::stop_capture(capturer);
}

void report_fatal(const std::string& friendly_name, const char* what) {
    const std::string text = fmt::format("Screen capture for monitor {} ended: {}\n", friendly_name, what);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace

void run_capture_worker(const records::RenderingWindow& window, const std::string& friendly_name,
                        const std::shared_ptr<FrameSlot>& frame_slot,
                        const std::shared_ptr<StopFlag>& stop_flag, const CaptureBackend& backend,
                        std::shared_ptr<CaptureProgress> progress, CaptureStart start) {
    if (!progress) progress = std::make_shared<CaptureProgress>();
    // Nothing may leave the thread: a fatal condition ends this screen's capture only.
    try {
        capture(window, friendly_name, *frame_slot, *stop_flag, backend, *progress, start);
    } catch (const std::exception& error) {
        if (!start.quiet) report_fatal(friendly_name, error.what());
    }
    progress->ended = true;
}

void CaptureThreads::start(std::shared_ptr<StopFlag> stop, std::function<void()> body) {
    std::lock_guard lock(mutex_);
    std::erase_if(running_, [](Running& running) {
        if (!running.ended->load()) return false;
        running.thread.join();
        return true;
    });
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([body = std::move(body), ended] {
        body();
        ended->store(true);
    });
    running_.push_back({std::move(thread), std::move(stop), std::move(ended)});
}

void CaptureThreads::stop_all() {
    std::vector<Running> stopping;
    {
        std::lock_guard lock(mutex_);
        stopping.swap(running_);
    }
    // Every flag first, so the threads end side by side.
    for (auto& running : stopping) running.stop->store(true);
    for (auto& running : stopping) running.thread.join();
}

std::size_t CaptureThreads::count() const {
    std::lock_guard lock(mutex_);
    return running_.size();
}

VideoRenderer start_capture_worker(engine::Handle<engine::Image> image, records::RenderingWindow window,
                                   CaptureThreads& threads, CaptureBackend backend, CaptureStart start) {
    auto slot = std::make_shared<FrameSlot>();
    auto stop_flag = std::make_shared<StopFlag>(false);
    auto progress = std::make_shared<CaptureProgress>();
    std::string friendly_name = window.friendly_name;
    threads.start(stop_flag, [window = std::move(window), friendly_name = std::move(friendly_name), slot,
                              stop_flag, progress, backend = std::move(backend), start]() mutable {
        run_capture_worker(window, friendly_name, slot, stop_flag, backend, std::move(progress), start);
    });
    std::shared_ptr<const void> stop_on_release(nullptr,
                                                [stop_flag](const void*) { stop_flag->store(true); });
    VideoRenderer renderer{image, std::move(slot), std::move(stop_flag), std::move(stop_on_release)};
    renderer.progress = std::move(progress);
    return renderer;
}

}  // namespace skydeck::screens
