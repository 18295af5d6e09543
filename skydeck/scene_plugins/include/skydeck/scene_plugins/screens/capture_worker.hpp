#pragma once
// A screen's capture: the thread that drives the capture library for one rendering window, turns
// each delivered frame into the byte order of the screen's image (R, G, B, A) and leaves the
// newest one in a frame slot that the screen's texture update empties.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "engine/assets.hpp"
#include "records/rendering_window.hpp"
#include "vidra/capturer.hpp"
#include "vidra/frame.hpp"
#include "vidra/targets.hpp"

namespace engine {
struct Image;
}

namespace skydeck::screens {

// 4 bytes per pixel, R, G, B, A, rows top to bottom without padding. Width and height are the
// delivered frame's own: a frame whose byte count disagrees with them is passed on as it came,
// so readers check `bytes.size()` against `width * height * 4` before copying.
//
// A frame the capture lent instead holds no bytes: `lent` is the capture's own buffer of B, G,
// R, X rows, `stride` bytes apart, converted where it is read (the screen's texture), so a
// pixel is read once and written once on its way. Holding it keeps the capture from that buffer.
struct ConvertedFrame {
    std::vector<std::uint8_t> bytes;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::shared_ptr<const std::uint8_t> lent{};
    std::size_t stride = 0;
    // The rows that differ from the frame before; none: any row may.
    std::optional<vidra::RowRange> changed_rows{};
};

// The newest converted frame not yet taken. Only the newest survives: a frame that is put while
// the slot still holds one replaces it unseen, and takes over its changed rows, so what the
// screen has not shown yet is still marked changed.
class FrameSlot {
  public:
    void put(ConvertedFrame frame);
    // Empties the slot.
    std::optional<ConvertedFrame> take();
    // Runs `use` on the held frame while the slot stays locked, then empties the slot; false (and
    // `use` not run) when it was empty.
    template <class Use>
    bool consume(Use&& use) {
        std::lock_guard lock(mutex_);
        if (!frame_) return false;
        std::forward<Use>(use)(std::as_const(*frame_));
        frame_.reset();
        return true;
    }
    bool has_frame() const;

  private:
    mutable std::mutex mutex_;
    std::optional<ConvertedFrame> frame_;
};

using StopFlag = std::atomic<bool>;

// What a capture thread tells the frame loop about itself; written by that thread only.
struct CaptureProgress {
    std::atomic<bool> delivered{false};  // a frame of it has reached the slot
    std::atomic<bool> ended{false};      // it is over, whatever ended it
};

// How a capture thread starts: for a screen's first capture, a window that no target matches
// leaves the library to capture the primary monitor. Started again after an earlier capture
// ended, only the window's own target will do (none listed: it ends at once), and a quiet one
// does not say again why it could not start.
struct CaptureStart {
    bool again = false;
    bool quiet = false;
};

// Component of a screen entity. The slot, the stop flag and the progress are shared with the
// screen's capture thread; whichever lets go last frees them.
struct VideoRenderer {
    engine::Handle<engine::Image> image;
    std::shared_ptr<FrameSlot> frame_slot;
    std::shared_ptr<StopFlag> stop_flag;
    // Held by the component and its copies only: when the last of them goes, the stop flag is
    // set, so a screen removed without `stop()` does not leave its capture running.
    std::shared_ptr<const void> stop_on_release;
    // None while the screen has no capture (its monitor has gone).
    std::shared_ptr<const CaptureProgress> progress{};
    // Kept by the frame loop across the captures it starts again: starts in a row that ended
    // without a frame, and the frame time before which the next one is not made.
    std::uint32_t failed_starts = 0;
    std::optional<std::chrono::nanoseconds> restart_at{};

    // Asks the capture thread to end; it does so after the wait it is in.
    void stop() const { stop_flag->store(true); }
    // The capture thread has ended without being asked to: its capture could not start, its
    // target closed, or its frames stopped for good.
    bool ended_by_itself() const { return progress && progress->ended && stop_flag && !stop_flag->load(); }
};

// What the capture thread takes from the capture library; tests put scripted ones in its place.
struct CaptureBackend {
    std::function<std::vector<vidra::CaptureTarget>()> list_targets = vidra::list_targets;
    std::function<base::Result<vidra::Capturer, vidra::CaptureError>(vidra::CaptureOptions)> build_capturer =
        vidra::build_capturer;
    // How long one wait for a frame lasts before the stop flag is read again: a captured window
    // that closed delivers nothing more, and the thread must still end soon after its screen goes.
    std::chrono::milliseconds stop_check_interval{100};
};

// The first listed target whose id equals the window's id or whose title equals its name (byte
// for byte), both tested on each target before the next: an earlier title match wins over a
// later id match.
std::optional<vidra::CaptureTarget> find_capture_target(const records::RenderingWindow& window,
                                                        const std::vector<vidra::CaptureTarget>& targets);
// The same over the library's listing now.
std::optional<vidra::CaptureTarget> find_capture_target(const records::RenderingWindow& window);

// The options a screen's capture runs with: the whole target (none: the primary monitor), the
// window's capture rate and resolution, the pointer drawn, no border, no audio, and frames whose
// bytes are B, G, R, A, so that the conversion's swap gives the image's R, G, B, A. Where the
// capture can, it lends its own buffers instead.
vidra::CaptureOptions capture_options(const records::RenderingWindow& window,
                                      std::optional<vidra::CaptureTarget> target);

// The even frame size the window's capture will deliver; none when no target matches it.
std::optional<vidra::FrameSize> capture_frame_size(const records::RenderingWindow& window);

// B, G, R, A (and B, G, R, X or B, G, R) bytes into R, G, B, A; a trailing partial pixel is
// dropped. A lent B, G, R, X frame is passed on as it is, lent. Other kinds print
// "Unhandled Frame …" and give none.
std::optional<ConvertedFrame> convert_frame(vidra::VideoFrame frame);

// The capture thread's body: builds and starts a capturer for the window, stores each converted
// frame in `frame_slot` until `stop_flag` is set (or the frame channel has lost every sender, or
// the capture has ended on its own, its target closed), then stops the capture. Prints its lines
// on standard output; a fatal condition of the capture library ends the thread with its message
// on standard error, never the process. `progress`, when given, learns of the first frame and
// of the end.
void run_capture_worker(const records::RenderingWindow& window, const std::string& friendly_name,
                        const std::shared_ptr<FrameSlot>& frame_slot,
                        const std::shared_ptr<StopFlag>& stop_flag, const CaptureBackend& backend = {},
                        std::shared_ptr<CaptureProgress> progress = {}, CaptureStart start = {});

// The screens' capture threads. A released screen's thread ends on its own soon after its stop
// flag is set, without the frame loop waiting for it; `stop_all` sets every flag and waits for
// every thread, so that none is still inside the capture library (and Xlib) when the program
// ends. Threads that have ended are joined as new ones start.
class CaptureThreads {
  public:
    CaptureThreads() = default;
    CaptureThreads(const CaptureThreads&) = delete;
    CaptureThreads& operator=(const CaptureThreads&) = delete;
    ~CaptureThreads() { stop_all(); }

    // Runs `body` on a thread of its own; `stop` is the flag that ends it. Throws
    // std::system_error when the thread cannot be created.
    void start(std::shared_ptr<StopFlag> stop, std::function<void()> body);
    void stop_all();
    // Threads started and not joined yet.
    std::size_t count() const;

  private:
    struct Running {
        std::thread thread;
        std::shared_ptr<StopFlag> stop;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    mutable std::mutex mutex_;
    std::vector<Running> running_;
};

// Creates the empty slot, the cleared flag and the progress and starts the capture thread among
// `threads`. Throws std::system_error when the thread cannot be created.
VideoRenderer start_capture_worker(engine::Handle<engine::Image> image, records::RenderingWindow window,
                                   CaptureThreads& threads, CaptureBackend backend = {},
                                   CaptureStart start = {});

}  // namespace skydeck::screens
