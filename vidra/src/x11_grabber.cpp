// Grabbing on X11: monitors are read from the root window with XShm; windows are redirected with
// XComposite and read from their own pixmap, so a covered window still gives its own pixels.
#include "x11_grabber.hpp"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xfixes.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "saturate.hpp"
#include "x11_targets.hpp"

namespace vidra::detail {

// The capture box from the capture area, clamped to 0 ... 2^32 - 1 and truncated like the
// Windows engine's copy box.
Box box_of(const CaptureArea& area) {
    const auto left = saturate<std::uint32_t>(area.x);
    const auto top = saturate<std::uint32_t>(area.y);
    const auto right = saturate<std::uint32_t>(area.x + area.width);
    const auto bottom = saturate<std::uint32_t>(area.y + area.height);
    return {static_cast<long>(left), static_cast<long>(top), right > left ? right - left : 0u,
            bottom > top ? bottom - top : 0u};
}

class ShmImage {
  public:
    ShmImage() = default;
    ShmImage(const ShmImage&) = delete;
    ShmImage& operator=(const ShmImage&) = delete;
    ~ShmImage() { release(); }

    // Attaches a segment large enough for `bytes`; false when the server refuses it.
    bool attach(XConnection& connection, std::size_t bytes) {
        release();
        display_ = connection.get();
        info_.shmid = shmget(IPC_PRIVATE, std::max<std::size_t>(bytes, 4), IPC_CREAT | 0600);
        if (info_.shmid < 0) return false;
        void* address = shmat(info_.shmid, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(info_.shmid, IPC_RMID, nullptr);
            return false;
        }
        info_.shmaddr = static_cast<char*>(address);
        info_.readOnly = False;
        const Status attached = XShmAttach(display_, &info_);
        const bool ok = connection.sync_error() == 0 && attached != 0;
        // Marked for removal at once: the segment goes with the last detach, even after a crash.
        shmctl(info_.shmid, IPC_RMID, nullptr);
        if (!ok) {
            shmdt(info_.shmaddr);
            info_.shmaddr = nullptr;
            return false;
        }
        attached_ = true;
        return true;
    }

    // Reads `width` x `height` pixels of `drawable` at (x, y) into the segment; the image or null.
    XImage* read(XConnection& connection, Drawable drawable, Visual* visual, int depth, int x, int y,
                 unsigned width, unsigned height) {
        if (image_ == nullptr || image_->width != static_cast<int>(width) ||
            image_->height != static_cast<int>(height) || visual != visual_ || depth != depth_) {
            drop_image();
            image_ = XShmCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, info_.shmaddr,
                                     &info_, width, height);
            visual_ = visual;
            depth_ = depth;
            if (image_ == nullptr) return nullptr;
        }
        const Status ok = XShmGetImage(display_, drawable, image_, x, y, AllPlanes);
        if (connection.sync_error() != 0 || ok == 0) return nullptr;
        return image_;
    }

  private:
    void drop_image() {
        if (image_ != nullptr) {
            image_->data = nullptr;  // the segment is not the image's to free
            XDestroyImage(image_);
            image_ = nullptr;
        }
    }
    void release() {
        drop_image();
        if (attached_) {
            XShmDetach(display_, &info_);
            XSync(display_, False);
            shmdt(info_.shmaddr);
            attached_ = false;
        }
    }

    Display* display_ = nullptr;
    XShmSegmentInfo info_{};
    XImage* image_ = nullptr;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    bool attached_ = false;
};

namespace {

// The masks are the visual's: images made for a window's pixmap do not always carry them.
bool is_bgrx(const XImage& image, const Visual& visual) {
    return image.bits_per_pixel == 32 && image.byte_order == LSBFirst && visual.red_mask == 0xff0000 &&
           visual.green_mask == 0x00ff00 && visual.blue_mask == 0x0000ff;
}

}  // namespace

X11Grabber::X11Grabber(CaptureTarget target, const CaptureArea& area, FrameSize out, PixelOrder order,
                       bool show_cursor)
    : target_(std::move(target)), box_(box_of(area)), out_(out), order_(order), show_cursor_(show_cursor) {}

// The pointer is not part of the screen's contents on X11: its image is drawn into the frame.
void X11Grabber::draw_pointer(std::uint8_t* pixels, long root_x, long root_y) {
    XFixesCursorImage* cursor = XFixesGetCursorImage(connection_->get());
    if (cursor == nullptr) return;
    const long x = cursor->x - cursor->xhot - root_x;
    const long y = cursor->y - cursor->yhot - root_y;
    draw_cursor(pixels, box_.width, box_.height, x, y, cursor->pixels, cursor->width, cursor->height, order_);
    XFree(cursor);
}

X11Grabber::~X11Grabber() {
    shm_.reset();
    release_pixmap();
    if (connection_ && window_ != None) {
        XCompositeUnredirectWindow(connection_->get(), window_, CompositeRedirectAutomatic);
        connection_->sync_error();  // the window may be gone already
    }
    connection_.reset();
}

std::string X11Grabber::open() {
    connection_ = XConnection::open();
    if (!connection_) return "Failed to open the X display";
    Display* display = connection_->get();
    if (XShmQueryExtension(display) == 0) return "The X server has no shared-memory images";
    if (show_cursor_) {
        // Without XFixes the frames simply come without the pointer.
        int event_base = 0;
        int error_base = 0;
        have_fixes_ = XFixesQueryExtension(display, &event_base, &error_base) != 0;
    }
    if (target_.kind == TargetKind::Window) {
        int event_base = 0;
        int error_base = 0;
        int major = 0;
        int minor = 2;
        if (XCompositeQueryExtension(display, &event_base, &error_base) == 0 ||
            XCompositeQueryVersion(display, &major, &minor) == 0 || (major == 0 && minor < 2))
            return "The X server has no window compositing";
        window_ = static_cast<Window>(target_.raw_handle);
        XCompositeRedirectWindow(display, window_, CompositeRedirectAutomatic);
        XSelectInput(display, window_, StructureNotifyMask);
        if (connection_->sync_error() != 0) {
            closed_ = true;  // the window is already gone: it reports Closed once running
        }
    }
    shm_ = std::make_unique<ShmImage>();
    if (!shm_->attach(*connection_, box_.width * box_.height * 4))
        return "Failed to attach a shared-memory segment";
    return {};
}

void X11Grabber::release_pixmap() {
    if (pixmap_ != None && connection_) XFreePixmap(connection_->get(), pixmap_);
    pixmap_ = None;
}

// A window's pixmap, named again after the window was resized or mapped again.
Grab X11Grabber::prepare_window(Drawable& drawable, Visual*& visual, int& depth, long& origin_x,
                                long& origin_y, std::size_t& width, std::size_t& height) {
    Display* display = connection_->get();
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == window_) return Grab::Closed;
        if ((event.type == ConfigureNotify || event.type == MapNotify || event.type == UnmapNotify) &&
            event.xany.window == window_)
            release_pixmap();
    }
    XWindowAttributes attributes{};
    const Status ok = XGetWindowAttributes(display, window_, &attributes);
    if (connection_->sync_error() != 0 || ok == 0) return Grab::Closed;
    if (attributes.map_state != IsViewable) {
        release_pixmap();
        return Grab::Skip;
    }
    if (pixmap_ == None || attributes.width != window_width_ || attributes.height != window_height_) {
        release_pixmap();
        pixmap_ = XCompositeNameWindowPixmap(display, window_);
        if (connection_->sync_error() != 0) {
            pixmap_ = None;
            return Grab::Skip;
        }
        window_width_ = attributes.width;
        window_height_ = attributes.height;
    }
    drawable = pixmap_;
    visual = attributes.visual;
    depth = attributes.depth;
    // The pixmap includes the border; the capture area is measured inside it.
    origin_x = attributes.border_width;
    origin_y = attributes.border_width;
    width = static_cast<std::size_t>(std::max(attributes.width, 0));
    height = static_cast<std::size_t>(std::max(attributes.height, 0));
    return Grab::Frame;
}

Grab X11Grabber::grab(BGRAFrame& frame) {
    Display* display = connection_->get();
    Drawable drawable = DefaultRootWindow(display);
    Visual* visual = DefaultVisual(display, DefaultScreen(display));
    int depth = DefaultDepth(display, DefaultScreen(display));
    long origin_x = 0;
    long origin_y = 0;
    std::size_t width = 0;
    std::size_t height = 0;
    long root_x = 0;  // where the target's pixel (0, 0) is on the root window
    long root_y = 0;
    if (target_.kind == TargetKind::Display) {
        const auto rect = monitor_rect(display, static_cast<RROutput>(target_.raw_handle));
        if (connection_->sync_error() != 0 || !rect) return Grab::Closed;
        origin_x = rect->x;
        origin_y = rect->y;
        root_x = rect->x;
        root_y = rect->y;
        width = rect->width;
        height = rect->height;
    } else {
        const Grab prepared = prepare_window(drawable, visual, depth, origin_x, origin_y, width, height);
        if (prepared != Grab::Frame) return prepared;
        if (show_cursor_ && have_fixes_) {
            int x = 0;
            int y = 0;
            Window child = None;
            XTranslateCoordinates(display, window_, DefaultRootWindow(display), 0, 0, &x, &y, &child);
            root_x = x;
            root_y = y;
        }
    }
    if (box_.width == 0 || box_.height == 0) return Grab::Skip;
    // The part of the box that lies on the target; the rest of the frame stays opaque black.
    const long left = std::max(box_.x, 0L);
    const long top = std::max(box_.y, 0L);
    const long right = std::min(box_.x + static_cast<long>(box_.width), static_cast<long>(width));
    const long bottom = std::min(box_.y + static_cast<long>(box_.height), static_cast<long>(height));
    const bool partial = left != box_.x || top != box_.y || right != box_.x + static_cast<long>(box_.width) ||
                         bottom != box_.y + static_cast<long>(box_.height);
    if (right <= left || bottom <= top) return Grab::Skip;

    XImage* image = shm_->read(*connection_, drawable, visual, depth, static_cast<int>(origin_x + left),
                               static_cast<int>(origin_y + top), static_cast<unsigned>(right - left),
                               static_cast<unsigned>(bottom - top));
    if (image == nullptr || !is_bgrx(*image, *visual)) return Grab::Skip;
    const auto display_time = std::chrono::system_clock::now();

    const std::size_t row = box_.width * 4;
    Bytes pixels(box_.height * row);
    if (partial)
        for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    convert_bgrx(reinterpret_cast<const std::uint8_t*>(image->data),
                 static_cast<std::size_t>(image->bytes_per_line), static_cast<std::size_t>(right - left),
                 static_cast<std::size_t>(bottom - top),
                 pixels.data() + static_cast<std::size_t>(top - box_.y) * row +
                     static_cast<std::size_t>(left - box_.x) * 4,
                 row, order_);
    if (show_cursor_ && have_fixes_) draw_pointer(pixels.data(), root_x + box_.x, root_y + box_.y);
    if (out_.width != box_.width || out_.height != box_.height) {
        Bytes scaled(std::size_t{out_.width} * out_.height * 4);
        scale_nearest(pixels.data(), box_.width, box_.height, scaled.data(), out_.width, out_.height);
        pixels.swap(scaled);
    }
    frame.display_time = display_time;
    frame.width = saturate<std::int32_t>(static_cast<double>(out_.width));
    frame.height = saturate<std::int32_t>(static_cast<double>(out_.height));
    frame.data = std::move(pixels);
    return Grab::Frame;
}

}  // namespace vidra::detail
