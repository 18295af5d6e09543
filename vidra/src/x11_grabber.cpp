// Grabbing on X11: monitors are read from the root window with XShm; windows are redirected with
// XComposite and read from their own pixmap, so a covered window still gives its own pixels.
// XDamage reports what changed; only those rows are read again into the shared-memory buffer,
// which so always holds the whole picture. Lent frames are those buffers themselves.
#include "x11_grabber.hpp"

#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <climits>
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

namespace {

constexpr RowRange kAllRows{0, UINT32_MAX};

RowRange clipped(RowRange rows, std::size_t height) {
    const auto h = static_cast<std::uint32_t>(std::min<std::size_t>(height, UINT32_MAX));
    rows.first = std::min(rows.first, h);
    rows.end = std::min(rows.end, h);
    return rows;
}

// The rows [y, y + h) of a region `height` rows high, cut to it.
RowRange rows_of(long y, long h, std::size_t height) {
    const long top = std::clamp(y, 0L, static_cast<long>(height));
    const long bottom = std::clamp(y + h, 0L, static_cast<long>(height));
    return {static_cast<std::uint32_t>(top), static_cast<std::uint32_t>(bottom)};
}

// The mapping of a segment into this process; it goes with the last of the grabber's buffer
// and the frames lent from it.
struct Mapping {
    char* address = nullptr;
    Mapping() = default;
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping() {
        if (address != nullptr) shmdt(address);
    }
};

// Held by every copy of a lent frame's pointer: the last one hands the buffer back.
struct Lease {
    std::shared_ptr<Mapping> mapping;
    std::shared_ptr<std::atomic<bool>> lent;
    std::shared_ptr<LendSignal> signal;
    Lease(std::shared_ptr<Mapping> m, std::shared_ptr<std::atomic<bool>> l, std::shared_ptr<LendSignal> s)
        : mapping(std::move(m)), lent(std::move(l)), signal(std::move(s)) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() {
        lent->store(false);
        // Taken after the store: an engine checking for a free buffer under this lock either saw
        // it free or is waiting and gets the notice.
        { std::lock_guard lock(signal->mutex); }
        signal->returned.notify_all();
    }
};

// The masks are the visual's: images made for a window's pixmap do not always carry them.
bool is_bgrx(const XImage& image, const Visual& visual) {
    return image.bits_per_pixel == 32 && image.byte_order == LSBFirst && visual.red_mask == 0xff0000 &&
           visual.green_mask == 0x00ff00 && visual.blue_mask == 0x0000ff;
}

}  // namespace

class ShmBuffer {
  public:
    ShmBuffer() = default;
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;
    ~ShmBuffer() {
        if (attached_) {
            XShmDetach(display_, &info_);
            XSync(display_, False);
        }
    }

    // A segment of `bytes` attached to the server; false when it refuses.
    bool attach(XConnection& connection, std::size_t bytes) {
        display_ = connection.get();
        bytes_ = bytes;
        info_.shmid = shmget(IPC_PRIVATE, std::max<std::size_t>(bytes, 4), IPC_CREAT | 0600);
        if (info_.shmid < 0) return false;
        void* address = shmat(info_.shmid, nullptr, 0);
        // NOLINTNEXTLINE(performance-no-int-to-ptr): shmat's failure value, (void*)-1
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(info_.shmid, IPC_RMID, nullptr);
            return false;
        }
        mapping_ = std::make_shared<Mapping>();
        mapping_->address = static_cast<char*>(address);
        info_.shmaddr = mapping_->address;
        info_.readOnly = False;
        const Status attached = XShmAttach(display_, &info_);
        const bool ok = connection.sync_error() == 0 && attached != 0;
        // Marked for removal at once: the segment goes with the last detach, even after a crash.
        shmctl(info_.shmid, IPC_RMID, nullptr);
        attached_ = ok;
        return ok;
    }

    std::uint8_t* data() const { return reinterpret_cast<std::uint8_t*>(mapping_->address); }
    std::size_t bytes() const { return bytes_; }
    XShmSegmentInfo* info() { return &info_; }
    bool is_lent() const { return lent_->load(); }

    // The buffer as a frame's pixels: held, the grabber does not read into it.
    std::shared_ptr<const std::uint8_t> lend(std::shared_ptr<LendSignal> signal) {
        lent_->store(true);
        auto lease = std::make_shared<Lease>(mapping_, lent_, std::move(signal));
        return std::shared_ptr<const std::uint8_t>(std::move(lease), data());
    }

    RowRange stale = kAllRows;  // rows not read since they changed

  private:
    Display* display_ = nullptr;
    XShmSegmentInfo info_{};
    std::shared_ptr<Mapping> mapping_;
    std::shared_ptr<std::atomic<bool>> lent_ = std::make_shared<std::atomic<bool>>(false);
    std::size_t bytes_ = 0;
    bool attached_ = false;
};

X11Grabber::X11Grabber(CaptureTarget target, const CaptureArea& area, FrameSize out, PixelOrder order,
                       bool show_cursor, bool lend, std::shared_ptr<LendSignal> signal)
    : target_(std::move(target)),
      box_(box_of(area)),
      out_(out),
      order_(order),
      show_cursor_(show_cursor),
      lend_(lend),
      signal_(std::move(signal)) {}

X11Grabber::~X11Grabber() {
    for (auto& buffer : buffers_) buffer.reset();
    release_pixmap();
    if (cursor_ != nullptr) XFree(cursor_);
    if (connection_) {
        Display* display = connection_->get();
        if (damage_ != None) XDamageDestroy(display, damage_);
        if (parts_ != None) XFixesDestroyRegion(display, parts_);
        if (window_ != None) XCompositeUnredirectWindow(display, window_, CompositeRedirectAutomatic);
        connection_->sync_error();  // the window may be gone already
    }
    connection_.reset();
}

std::string X11Grabber::open() {
    connection_ = XConnection::open();
    if (!connection_) return "Failed to open the X display";
    Display* display = connection_->get();
    const Window root = DefaultRootWindow(display);
    if (XShmQueryExtension(display) == 0) return "The X server has no shared-memory images";
    int error_base = 0;
    int major = 2;
    int minor = 0;
    if (XFixesQueryExtension(display, &fixes_event_, &error_base) == 0 ||
        XFixesQueryVersion(display, &major, &minor) == 0 || major < 2)
        return "The X server has no region extension";
    if (XDamageQueryExtension(display, &damage_event_, &error_base) == 0)
        return "The X server does not report damage";
    parts_ = XFixesCreateRegion(display, nullptr, 0);
    // Without the pointer's shape the frames simply come without the pointer.
    have_fixes_ = show_cursor_;
    if (show_cursor_) {
        XFixesSelectCursorInput(display, root, XFixesDisplayCursorNotifyMask);
        // Raw motion reaches the root whatever window the pointer is over.
        int input_event = 0;
        int input_error = 0;
        int xi_major = 2;
        int xi_minor = 0;
        if (XQueryExtension(display, "XInputExtension", &input_opcode_, &input_event, &input_error) != 0 &&
            XIQueryVersion(display, &xi_major, &xi_minor) == Success) {
            unsigned char bits[XIMaskLen(XI_RawMotion)] = {};
            XISetMask(bits, XI_RawMotion);
            XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
            XISelectEvents(display, root, &mask, 1);
        } else {
            input_opcode_ = -1;
        }
    }
    if (target_.kind == TargetKind::Window) {
        int event_base = 0;
        major = 0;
        minor = 2;
        if (XCompositeQueryExtension(display, &event_base, &error_base) == 0 ||
            XCompositeQueryVersion(display, &major, &minor) == 0 || (major == 0 && minor < 2))
            return "The X server has no window compositing";
        window_ = static_cast<Window>(target_.raw_handle);
        XCompositeRedirectWindow(display, window_, CompositeRedirectAutomatic);
        XSelectInput(display, window_, StructureNotifyMask);
        damage_ = XDamageCreate(display, window_, XDamageReportNonEmpty);
        if (connection_->sync_error() != 0) {
            closed_ = true;  // the window is already gone: it reports Closed once running
        }
    } else {
        int randr_error = 0;
        if (XRRQueryExtension(display, &randr_event_, &randr_error) != 0)
            XRRSelectInput(display, root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask);
        else
            randr_event_ = -1;
        damage_ = XDamageCreate(display, root, XDamageReportNonEmpty);
        if (connection_->sync_error() != 0) return "The X server does not report damage";
    }
    if (!prepare_buffers(box_.width * box_.height * 4, 1)) return "Failed to attach a shared-memory segment";
    return {};
}

bool X11Grabber::buffer_free() const {
    const std::size_t count = lend_ ? buffers_.size() : 1;
    for (std::size_t i = 0; i < count; ++i)
        if (!buffers_[i] || !buffers_[i]->is_lent()) return true;
    return false;
}

void X11Grabber::release_pixmap() {
    if (pixmap_ != None && connection_) XFreePixmap(connection_->get(), pixmap_);
    pixmap_ = None;
}

// Everything the server told since the last grab: damage, the pointer's shape, monitors and
// the window's life.
void X11Grabber::take_events() {
    Display* display = connection_->get();
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == GenericEvent && event.xcookie.extension == input_opcode_) {
            pointer_moved_ = true;
        } else if (event.type == damage_event_ + XDamageNotify) {
            if (reinterpret_cast<const XDamageNotifyEvent*>(&event)->damage == damage_) damaged_ = true;
        } else if (event.type == fixes_event_ + XFixesCursorNotify) {
            cursor_shape_stale_ = true;
        } else if (randr_event_ >= 0 && (event.type == randr_event_ + RRScreenChangeNotify ||
                                         event.type == randr_event_ + RRNotify)) {
            XRRUpdateConfiguration(&event);
            monitor_stale_ = true;
        } else if (event.type == DestroyNotify && event.xdestroywindow.window == window_) {
            closed_ = true;
        } else if ((event.type == ConfigureNotify || event.type == MapNotify || event.type == UnmapNotify) &&
                   event.xany.window == window_) {
            release_pixmap();
            window_stale_ = true;
            window_origin_stale_ = true;
        }
    }
}

// A window's pixmap, named again after the window was resized or mapped again.
Grab X11Grabber::prepare_window(Drawable& drawable, Visual*& visual, int& depth, long& origin_x,
                                long& origin_y, std::size_t& width, std::size_t& height) {
    Display* display = connection_->get();
    if (closed_) return Grab::Closed;
    if (window_stale_) {
        const Status ok = XGetWindowAttributes(display, window_, &window_attributes_);
        if (connection_->take_error() != 0 || ok == 0) return Grab::Closed;
        window_stale_ = false;
    }
    const XWindowAttributes& attributes = window_attributes_;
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
        first_ = true;  // a new pixmap: everything is read again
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

// The damaged rows of the region since the last look, taken from the server in one piece (the
// damage is moved into a region, so nothing drawn meanwhile is lost).
void X11Grabber::add_damage(const Region& region) {
    if (!damaged_) return;
    damaged_ = false;
    Display* display = connection_->get();
    XDamageSubtract(display, damage_, None, parts_);
    int count = 0;
    XRectangle* rects = XFixesFetchRegion(display, parts_, &count);
    // Window damage is measured inside the border, the pixmap from its outer corner.
    const long offset = target_.kind == TargetKind::Window ? window_attributes_.border_width : 0;
    for (int i = 0; i < count; ++i) {
        const XRectangle& r = rects[i];
        const long left = r.x + offset - region.x;
        if (left + r.width <= 0 || left >= static_cast<long>(region.width)) continue;
        changes_ = merged(changes_, rows_of(r.y + offset - region.y, r.height, region.height));
    }
    if (rects != nullptr) XFree(rects);
}

bool X11Grabber::pointer_due() const {
    constexpr auto kStillAsk = std::chrono::milliseconds(250);
    return pointer_moved_ || input_opcode_ < 0 || !cursor_drawn_ ||
           std::chrono::steady_clock::now() - pointer_asked_ >= kStillAsk;
}

// Where the pointer is now; a pointer that moved or changed its shape changes the rows it
// covered and the rows it covers.
void X11Grabber::follow_pointer(const Region& region, long root_x, long root_y) {
    if (!show_cursor_ || !have_fixes_) return;
    Display* display = connection_->get();
    if (cursor_shape_stale_) {
        if (cursor_ != nullptr) XFree(cursor_);
        cursor_ = XFixesGetCursorImage(display);
        cursor_shape_stale_ = false;
        if (cursor_drawn_)
            changes_ = merged(changes_, rows_of(drawn_y_, static_cast<long>(drawn_height_), region.height));
        cursor_drawn_ = false;
    }
    if (cursor_ == nullptr) return;
    if (pointer_due()) {
        Window root = None;
        Window child = None;
        int x = 0, y = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        if (XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &wx, &wy, &mask) != 0) {
            cursor_x_ = x;
            cursor_y_ = y;
        }
        pointer_moved_ = false;
        pointer_asked_ = std::chrono::steady_clock::now();
    }
    const long at_x = cursor_x_ - cursor_->xhot - root_x;
    const long at_y = cursor_y_ - cursor_->yhot - root_y;
    if (cursor_drawn_ && at_x == drawn_x_ && at_y == drawn_y_) return;
    if (cursor_drawn_)
        changes_ = merged(changes_, rows_of(drawn_y_, static_cast<long>(drawn_height_), region.height));
    changes_ = merged(changes_, rows_of(at_y, cursor_->height, region.height));
    drawn_x_ = at_x;
    drawn_y_ = at_y;
    drawn_width_ = cursor_->width;
    drawn_height_ = cursor_->height;
    cursor_drawn_ = true;
}

// Buffers of `bytes` each, at least `count` of them; lent ones of another size are let go to
// their frames and replaced.
bool X11Grabber::prepare_buffers(std::size_t bytes, std::size_t count) {
    for (std::size_t i = 0; i < buffers_.size(); ++i) {
        auto& buffer = buffers_[i];
        if (buffer && buffer->bytes() != bytes) buffer.reset();
        if (!buffer && i < count) {
            buffer = std::make_unique<ShmBuffer>();
            if (!buffer->attach(*connection_, bytes)) {
                buffer.reset();
                return false;
            }
        }
    }
    return true;
}

// The free buffer that needs the fewest rows read; null when every one is lent out.
ShmBuffer* X11Grabber::free_buffer(bool lending) {
    ShmBuffer* best = nullptr;
    const std::size_t count = lending ? buffers_.size() : 1;
    for (std::size_t i = 0; i < count; ++i) {
        ShmBuffer* b = buffers_[i].get();
        if (b == nullptr || b->is_lent()) continue;
        const auto rows = [](const ShmBuffer& s) {
            return s.stale.empty() ? 0u : s.stale.end - s.stale.first;
        };
        if (best == nullptr || rows(*b) < rows(*best)) best = b;
    }
    return best;
}

bool X11Grabber::read_rows(ShmBuffer& buffer, const Region& region, RowRange rows) {
    if (rows.empty()) return true;
    Display* display = connection_->get();
    const std::size_t stride = region.width * 4;
    XImage* image =
        XShmCreateImage(display, region.visual, static_cast<unsigned>(region.depth), ZPixmap,
                        reinterpret_cast<char*>(buffer.data() + rows.first * stride), buffer.info(),
                        static_cast<unsigned>(region.width), rows.end - rows.first);
    if (image == nullptr) return false;
    bool ok = is_bgrx(*image, *region.visual) && static_cast<std::size_t>(image->bytes_per_line) == stride;
    if (ok) {
        const Status read = XShmGetImage(display, region.drawable, image, static_cast<int>(region.x),
                                         static_cast<int>(region.y + rows.first), AllPlanes);
        ok = connection_->take_error() == 0 && read != 0;
    }
    image->data = nullptr;  // the segment is not the image's to free
    XDestroyImage(image);
    if (ok) {
        counts_.rows_read = rows.end - rows.first;
        counts_.total_rows_read += counts_.rows_read;
    }
    return ok;
}

// The pointer is not part of the screen's contents on X11: its image is drawn into the buffer,
// whose rows under it then differ from the server's until they are read again.
void X11Grabber::draw_pointer(ShmBuffer& buffer, const Region& region) {
    if (!cursor_drawn_ || cursor_ == nullptr) return;
    // Xlib hands the pixels out as longs; each carries one A, R, G, B pixel in its low 32 bits.
    draw_cursor(buffer.data(), region.width, region.height, drawn_x_, drawn_y_, cursor_->pixels, drawn_width_,
                drawn_height_, PixelOrder::BGRA);
    buffer.stale = merged(buffer.stale, rows_of(drawn_y_, static_cast<long>(drawn_height_), region.height));
}

Grab X11Grabber::grab(BGRAFrame& frame) {
    const bool lend = lend_;
    lend_ = false;
    VideoFrame out;
    const Grab grab = this->grab(out);
    lend_ = lend;
    if (grab == Grab::Frame) frame = std::move(std::get<BGRAFrame>(out));
    return grab;
}

Grab X11Grabber::grab(VideoFrame& frame) {
    Display* display = connection_->get();
    counts_.rows_read = 0;
    take_events();
    Region region;
    region.drawable = DefaultRootWindow(display);
    region.visual = DefaultVisual(display, DefaultScreen(display));
    region.depth = DefaultDepth(display, DefaultScreen(display));
    long origin_x = 0;
    long origin_y = 0;
    std::size_t width = 0;
    std::size_t height = 0;
    long root_x = 0;  // where the target's pixel (0, 0) is on the root window
    long root_y = 0;
    if (target_.kind == TargetKind::Display) {
        if (monitor_stale_) {
            const auto rect = monitor_rect(display, static_cast<RROutput>(target_.raw_handle));
            monitor_gone_ = connection_->sync_error() != 0 || !rect;
            if (rect) {
                monitor_x_ = rect->x;
                monitor_y_ = rect->y;
                monitor_width_ = rect->width;
                monitor_height_ = rect->height;
            }
            monitor_stale_ = false;
        }
        if (monitor_gone_) return Grab::Closed;
        origin_x = root_x = monitor_x_;
        origin_y = root_y = monitor_y_;
        width = monitor_width_;
        height = monitor_height_;
    } else {
        const Grab prepared =
            prepare_window(region.drawable, region.visual, region.depth, origin_x, origin_y, width, height);
        if (prepared != Grab::Frame) return prepared;
        if (show_cursor_ && have_fixes_ && (window_origin_stale_ || pointer_due())) {
            int x = 0;
            int y = 0;
            Window child = None;
            XTranslateCoordinates(display, window_, DefaultRootWindow(display), 0, 0, &x, &y, &child);
            window_root_x_ = x;
            window_root_y_ = y;
            window_origin_stale_ = false;
        }
        root_x = window_root_x_;
        root_y = window_root_y_;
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
    region.x = origin_x + left;
    region.y = origin_y + top;
    region.width = static_cast<std::size_t>(right - left);
    region.height = static_cast<std::size_t>(bottom - top);

    if (!(region == last_region_)) {
        first_ = true;
        cursor_drawn_ = false;
    }
    add_damage(region);
    follow_pointer(region, root_x + region.x - origin_x, root_y + region.y - origin_y);
    if (!first_ && changes_.empty()) return Grab::Skip;

    const bool lending = lend_ && !partial && out_.width == box_.width && out_.height == box_.height;
    if (!prepare_buffers(region.width * region.height * 4, lending ? 2 : 1)) return Grab::Skip;
    ShmBuffer* buffer = free_buffer(lending);
    if (buffer == nullptr) return Grab::Busy;
    for (auto& b : buffers_)
        if (b) b->stale = first_ ? kAllRows : merged(b->stale, changes_);
    if (!read_rows(*buffer, region, clipped(buffer->stale, region.height))) return Grab::Skip;
    buffer->stale = {};
    draw_pointer(*buffer, region);
    const auto display_time = std::chrono::system_clock::now();
    std::optional<RowRange> changed;
    if (!first_) changed = clipped(changes_, region.height);
    last_region_ = region;
    first_ = false;
    changes_ = {};
    ++counts_.frames;

    if (lending) {
        BGRxFrame lent;
        lent.display_time = display_time;
        lent.width = saturate<std::int32_t>(static_cast<double>(region.width));
        lent.height = saturate<std::int32_t>(static_cast<double>(region.height));
        lent.stride = region.width * 4;
        lent.lent = buffer->lend(signal_);
        lent.changed_rows = changed;
        frame = std::move(lent);
        return Grab::Frame;
    }

    const std::size_t row = box_.width * 4;
    Bytes pixels(box_.height * row);
    if (partial)
        for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    convert_bgrx(buffer->data(), region.width * 4, region.width, region.height,
                 pixels.data() + static_cast<std::size_t>(top - box_.y) * row +
                     static_cast<std::size_t>(left - box_.x) * 4,
                 row, order_);
    // Rows of the region are rows of the box from its top on; scaling moves them with the rows
    // that are sampled from them.
    if (changed) {
        const auto shift = static_cast<std::uint32_t>(top - box_.y);
        changed = RowRange{changed->first + shift, changed->end + shift};
    }
    if (out_.width != box_.width || out_.height != box_.height) {
        Bytes scaled(std::size_t{out_.width} * out_.height * 4);
        scale_nearest(pixels.data(), box_.width, box_.height, scaled.data(), out_.width, out_.height);
        pixels.swap(scaled);
        if (changed) {
            const auto to_out = [&](std::uint32_t r) {
                return static_cast<std::uint32_t>(std::min<std::uint64_t>(
                    out_.height, (std::uint64_t{r} * out_.height + box_.height - 1) / box_.height));
            };
            changed = RowRange{to_out(changed->first), to_out(changed->end)};
        }
    }
    BGRAFrame owned;
    owned.display_time = display_time;
    owned.width = saturate<std::int32_t>(static_cast<double>(out_.width));
    owned.height = saturate<std::int32_t>(static_cast<double>(out_.height));
    owned.data = std::move(pixels);
    owned.changed_rows = changed;
    frame = std::move(owned);
    return Grab::Frame;
}

}  // namespace vidra::detail
