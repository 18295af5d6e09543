#pragma once
// Capture options, the capturer and the size rules of captured frames.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/channel.hpp"
#include "base/result.hpp"
#include "vidra/frame.hpp"
#include "vidra/targets.hpp"

namespace vidra {

struct CropArea {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const CropArea&, const CropArea&) = default;
};

// The rectangle of the target that is captured, in the target's pixels.
using CaptureArea = CropArea;

struct CaptureOptions {
    std::optional<CropArea> crop_area;                           // none: all of the target
    std::optional<CaptureTarget> target;                         // none: the primary monitor
    std::optional<std::vector<CaptureTarget>> excluded_targets;  // kept, not applied
    std::uint32_t frame_rate = 60;
    bool show_cursor = false;
    bool show_highlight = false;
    bool capture_audio = false;
    // 3: frames carry B, G, R, A bytes; any other value: R, G, B, A (both tagged BGRA).
    std::uint8_t output_type = 0;
    // 0..5: output widths 640, 1280, 1920, 2560, 3840, 7680; 6 (and above): the captured size.
    std::uint8_t output_resolution = 6;
    // Frames may lend the engine's own buffer instead of a copy: `BGRx` frames whose `lent` rows
    // are the captured B, G, R, X bytes, whole, with the changed rows marked. Holding such a frame
    // keeps its buffer; the engine has two and waits while both are held. Where an engine cannot
    // lend (scaled or partly covered captures, the Windows engine) frames carry their own bytes.
    bool lend_frames = false;
};

enum class CaptureError { NotSupported, PermissionNotGranted };
std::string_view error_name(CaptureError error);

enum class AudioErrorKind { BuildAudioStream, AudioStreamConfig };
struct AudioError {
    AudioErrorKind kind;
    std::string detail;  // the audio layer's own error
};

// Receiving fails only once every sending end of the frame channel is gone.
struct RecvError {
    static constexpr std::string_view text() { return "RecvError"; }
};

struct FrameSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const FrameSize&, const FrameSize&) = default;
};

namespace detail {
class Engine;
}

class Capturer {
  public:
    Capturer(CaptureOptions options, std::unique_ptr<detail::Engine> engine,
             base::Receiver<CaptureFrame> frames);
    Capturer(Capturer&&) noexcept;
    Capturer& operator=(Capturer&&) noexcept;
    ~Capturer();

    const CaptureOptions& options() const { return options_; }

  private:
    friend void start_capture(Capturer&);
    friend void stop_capture(Capturer&);
    friend bool capture_closed(const Capturer&);
    friend base::Result<CaptureFrame, RecvError> next_frame(Capturer&);
    friend std::optional<base::Result<CaptureFrame, RecvError>> next_frame_for(Capturer&,
                                                                               std::chrono::milliseconds);

    CaptureOptions options_;
    std::unique_ptr<detail::Engine> engine_;
    base::Receiver<CaptureFrame> frames_;
};

// Fails with NotSupported when this system cannot capture. Throws FatalError when the engine
// cannot be created (only its audio path can fail).
base::Result<Capturer, CaptureError> build_capturer(CaptureOptions options);

// Start once, then stop once. Throws FatalError when the capture thread cannot start, and when
// stopping a capturer that was never started.
void start_capture(Capturer& capturer);
void stop_capture(Capturer& capturer);

// True once the capture has ended on its own: its target closed or went away ("Closed" was
// printed). Frames sent before may still be queued; none follow, though the channel stays open
// while the capturer lives.
bool capture_closed(const Capturer& capturer);

// Waits without a time limit for the next frame.
base::Result<CaptureFrame, RecvError> next_frame(Capturer& capturer);
// Waits at most `timeout`; none when nothing arrived in time.
std::optional<base::Result<CaptureFrame, RecvError>> next_frame_for(Capturer& capturer,
                                                                    std::chrono::milliseconds timeout);

// The captured rectangle of the options' target (or the primary monitor), measured live.
CaptureArea capture_area(const CaptureOptions& options);
// The frame size the options ask for.
FrameSize output_frame_size(const CaptureOptions& options);

// The two rules behind them, for a target of the given base size.
CaptureArea capture_area_of(const std::optional<CropArea>& crop, double base_width, double base_height);
FrameSize output_frame_size_of(const CaptureArea& area, std::uint8_t output_resolution);

}  // namespace vidra
