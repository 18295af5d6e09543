// The X11 capture engine: a thread of its own, with its own connection, grabs the capture box at
// the asked rate and sends each frame that differs from the one before on the capturer's channel.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "base/out.hpp"
#include "engine.hpp"
#include "vidra/fatal.hpp"
#include "x11_grabber.hpp"

namespace vidra::detail {

namespace {

class X11Engine final : public Engine {
  public:
    X11Engine(const CaptureOptions& options, base::Sender<CaptureFrame> frames) : frames_(std::move(frames)) {
        target_ = options.target ? *options.target : primary_monitor();
        area_ = capture_area(options);
        out_ = output_frame_size_of(area_, options.output_resolution);
        // The byte order of the Windows engine's frame pools: B, G, R, A only for type 3.
        show_cursor_ = options.show_cursor;
        lend_ = options.lend_frames;
        order_ = options.output_type == 3 ? PixelOrder::BGRA : PixelOrder::RGBA;
        const std::uint32_t rate =
            options.frame_rate == 0 ? 60 : std::min<std::uint32_t>(options.frame_rate, 1000);
        interval_ = std::chrono::nanoseconds(1'000'000'000 / rate);
    }

    ~X11Engine() override { end_thread(); }

    void start() override {
        end_thread();
        stop_requested_ = false;
        closed_ = false;
        std::promise<std::string> ready;
        auto reported = ready.get_future();
        thread_ = std::thread([this, report = std::move(ready)]() mutable { run(report); });
        const std::string error = reported.get();
        if (!error.empty()) {
            thread_.join();
            throw FatalError(error);
        }
        started_ = true;
    }

    void stop() override {
        if (!started_) throw FatalError("Capture was not started");
        started_ = false;
        end_thread();
    }

    bool closed() const override { return closed_; }

  private:
    void end_thread() {
        {
            std::lock_guard lock(signal_->mutex);
            stop_requested_ = true;
        }
        signal_->returned.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    void run(std::promise<std::string>& report) {
        try {
            X11Grabber grabber(target_, area_, out_, order_, show_cursor_, lend_, signal_);
            const std::string error = grabber.open();
            report.set_value(error);
            if (error.empty()) loop(grabber);
        } catch (const std::exception& e) {
            base::out::line("Capture thread failed: {}", e.what());
        }
    }

    void loop(X11Grabber& grabber) {
        auto next = std::chrono::steady_clock::now();
        for (;;) {
            {
                std::lock_guard lock(signal_->mutex);
                if (stop_requested_) return;
            }
            VideoFrame frame;
            const Grab grab = grabber.closed() ? Grab::Closed : grabber.grab(frame);
            if (grab == Grab::Closed) {
                closed_ = true;  // before the line: whoever reads the line finds it closed
                base::out::line("Closed");
                return;
            }
            if (grab == Grab::Busy) {
                // Both buffers are held by frames not yet let go: grab as soon as one comes back.
                std::unique_lock lock(signal_->mutex);
                signal_->returned.wait_until(lock, std::chrono::steady_clock::now() + interval_,
                                             [&] { return stop_requested_ || grabber.buffer_free(); });
                continue;
            }
            // No receiver left: the frame is dropped.
            if (grab == Grab::Frame) (void)frames_.send(CaptureFrame(std::move(frame)));
            next += interval_;
            const auto now = std::chrono::steady_clock::now();
            if (next < now) next = now;  // behind: no burst to catch up
            std::unique_lock lock(signal_->mutex);
            signal_->returned.wait_until(lock, next, [&] { return stop_requested_; });
        }
    }

    base::Sender<CaptureFrame> frames_;
    CaptureTarget target_;
    CaptureArea area_;
    FrameSize out_;
    PixelOrder order_ = PixelOrder::RGBA;
    bool show_cursor_ = false;
    bool lend_ = false;
    std::chrono::nanoseconds interval_{};

    std::thread thread_;
    // Its lock guards the stop request too: a returned buffer and a stop both wake the loop.
    std::shared_ptr<LendSignal> signal_ = std::make_shared<LendSignal>();
    bool stop_requested_ = false;
    bool started_ = false;
    std::atomic<bool> closed_{false};  // set by the capture thread, read by the capturer's user
};

}  // namespace

base::Result<std::unique_ptr<Engine>, AudioError> make_engine(const CaptureOptions& options,
                                                              base::Sender<CaptureFrame> frames) {
    if (options.capture_audio)
        return base::make_unexpected(
            AudioError{AudioErrorKind::AudioStreamConfig, "audio capture is not available in this build"});
    return std::unique_ptr<Engine>(new X11Engine(options, std::move(frames)));
}

}  // namespace vidra::detail
