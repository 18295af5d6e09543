#pragma once
// Reads the capture box of one target into frames, on the thread that owns it. XDamage tells
// which rows changed since the last grab: only those are read again, and a grab in which nothing
// changed gives no frame.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "pixels.hpp"
#include "vidra/capturer.hpp"
#include "x11_connection.hpp"

namespace vidra::detail {

struct Box {
    long x = 0;
    long y = 0;
    std::size_t width = 0;
    std::size_t height = 0;
};

// The copy box of a capture area: each edge clamped to 0 ... 2^32 - 1 and truncated.
Box box_of(const CaptureArea& area);

// Frame: a new picture. Skip: nothing changed, or nothing to read now. Busy: every buffer is
// lent out (wait for `LendSignal`). Closed: the target is gone.
enum class Grab { Frame, Skip, Busy, Closed };

// Rung when a lent buffer comes back. Shared with the frames' leases, which may outlive the
// grabber and its engine.
struct LendSignal {
    std::mutex mutex;
    std::condition_variable returned;
};

// What a grab read, for tests and benchmarks: rows asked of the server in the last grab, and
// all together.
struct GrabCounts {
    std::size_t rows_read = 0;
    std::size_t total_rows_read = 0;
    std::size_t frames = 0;
};

class ShmBuffer;

class X11Grabber {
  public:
    X11Grabber(CaptureTarget target, const CaptureArea& area, FrameSize out, PixelOrder order,
               bool show_cursor = false, bool lend = false,
               std::shared_ptr<LendSignal> signal = std::make_shared<LendSignal>());
    ~X11Grabber();
    X11Grabber(const X11Grabber&) = delete;
    X11Grabber& operator=(const X11Grabber&) = delete;

    // Connects and prepares the target; empty on success, else why not.
    std::string open();
    // A lent `BGRx` frame (when lending and the box is read whole, unscaled) or a `BGRA` frame of
    // its own bytes in `order`.
    Grab grab(VideoFrame& frame);
    // The same, for the frames of own bytes only (never lends).
    Grab grab(BGRAFrame& frame);
    // The target was already gone when it was opened.
    bool closed() const { return closed_; }
    // Some buffer can be read into now.
    bool buffer_free() const;
    const GrabCounts& counts() const { return counts_; }

  private:
    struct Region {
        Drawable drawable = None;
        Visual* visual = nullptr;
        int depth = 0;
        long x = 0, y = 0;  // where the read starts on the drawable
        std::size_t width = 0, height = 0;
        bool operator==(const Region&) const = default;
    };

    void take_events();
    void release_pixmap();
    Grab prepare_window(Drawable& drawable, Visual*& visual, int& depth, long& origin_x, long& origin_y,
                        std::size_t& width, std::size_t& height);
    void add_damage(const Region& region);
    void follow_pointer(const Region& region, long root_x, long root_y);
    ShmBuffer* free_buffer(bool lending);
    bool prepare_buffers(std::size_t bytes, std::size_t count);
    bool read_rows(ShmBuffer& buffer, const Region& region, RowRange rows);
    void draw_pointer(ShmBuffer& buffer, const Region& region);

    CaptureTarget target_;
    Box box_;
    FrameSize out_;
    PixelOrder order_;
    bool show_cursor_;
    bool lend_;
    std::shared_ptr<LendSignal> signal_;
    bool have_fixes_ = false;
    std::unique_ptr<XConnection> connection_;
    std::array<std::unique_ptr<ShmBuffer>, 2> buffers_;
    Window window_ = None;
    Pixmap pixmap_ = None;
    int window_width_ = -1;
    int window_height_ = -1;
    bool closed_ = false;

    int damage_event_ = 0;
    int fixes_event_ = 0;
    int randr_event_ = -1;
    Damage damage_ = None;
    XserverRegion parts_ = None;
    bool damaged_ = true;
    bool monitor_stale_ = true;
    int monitor_x_ = 0, monitor_y_ = 0;
    unsigned monitor_width_ = 0, monitor_height_ = 0;
    bool monitor_gone_ = false;
    bool window_stale_ = true;
    XWindowAttributes window_attributes_{};

    Region last_region_;
    bool first_ = true;
    RowRange changes_;  // rows changed since the last frame, in the region's rows

    // The pointer as drawn into the last frame, in the region's pixels. Where it is is asked of
    // the server only after raw motion, a new shape, or a while without either (a warp moves it
    // without raw motion).
    XFixesCursorImage* cursor_ = nullptr;
    bool cursor_shape_stale_ = true;
    int input_opcode_ = -1;
    bool pointer_moved_ = true;
    std::chrono::steady_clock::time_point pointer_asked_{};
    long window_root_x_ = 0, window_root_y_ = 0;  // a window target's origin on the root
    bool window_origin_stale_ = true;
    bool pointer_due() const;
    long cursor_x_ = 0, cursor_y_ = 0;
    bool cursor_drawn_ = false;
    long drawn_x_ = 0, drawn_y_ = 0;
    std::size_t drawn_width_ = 0, drawn_height_ = 0;

    GrabCounts counts_;
};

}  // namespace vidra::detail
