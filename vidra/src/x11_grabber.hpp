#pragma once
// Reads the capture box of one target into frames, on the thread that owns it.
#include <X11/Xlib.h>

#include <cstddef>
#include <memory>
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

enum class Grab { Frame, Skip, Closed };

class ShmImage;

class X11Grabber {
  public:
    X11Grabber(CaptureTarget target, const CaptureArea& area, FrameSize out, PixelOrder order,
               bool show_cursor = false);
    ~X11Grabber();
    X11Grabber(const X11Grabber&) = delete;
    X11Grabber& operator=(const X11Grabber&) = delete;

    // Connects and prepares the target; empty on success, else why not.
    std::string open();
    // Frame: `frame` holds a new picture. Skip: nothing to read now. Closed: the target is gone.
    Grab grab(BGRAFrame& frame);
    // The target was already gone when it was opened.
    bool closed() const { return closed_; }

  private:
    void release_pixmap();
    void draw_pointer(std::uint8_t* pixels, long root_x, long root_y);
    Grab prepare_window(Drawable& drawable, Visual*& visual, int& depth, long& origin_x, long& origin_y,
                        std::size_t& width, std::size_t& height);

    CaptureTarget target_;
    Box box_;
    FrameSize out_;
    PixelOrder order_;
    bool show_cursor_;
    bool have_fixes_ = false;
    std::unique_ptr<XConnection> connection_;
    std::unique_ptr<ShmImage> shm_;
    Window window_ = None;
    Pixmap pixmap_ = None;
    int window_width_ = -1;
    int window_height_ = -1;
    bool closed_ = false;
};

}  // namespace vidra::detail
