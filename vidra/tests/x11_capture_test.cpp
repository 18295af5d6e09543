// The X11 engine against a private Xvfb: listing, monitor frames, covered and closed windows, stop.
// gtest first: Xlib defines None, which gtest uses as a name.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "base/out.hpp"
#include "testsupport/x_server.hpp"
#include "vidra/vidra.hpp"
#include "x11_grabber.hpp"

namespace {

using namespace std::chrono_literals;

struct Rgb {
    std::uint8_t r, g, b;
    unsigned long pixel() const {
        return (static_cast<unsigned long>(r) << 16) | (static_cast<unsigned long>(g) << 8) | b;
    }
};
constexpr Rgb blue{0x20, 0x40, 0xC0};
constexpr Rgb red{0xE0, 0x10, 0x30};
constexpr Rgb green{0x10, 0xD0, 0x50};

class X11Capture : public ::testing::Test {
  protected:
    void SetUp() override {
        display_ = XOpenDisplay(xvfb_.display().c_str());
        ASSERT_NE(display_, nullptr);
        root_ = DefaultRootWindow(display_);
    }
    void TearDown() override {
        if (display_ != nullptr) XCloseDisplay(display_);
    }

    Window make_window(int x, int y, unsigned w, unsigned h, Rgb colour, const char* title, bool map = true,
                       bool override_redirect = false) {
        XSetWindowAttributes attributes{};
        attributes.background_pixel = colour.pixel();
        attributes.override_redirect = override_redirect ? True : False;
        const Window window = XCreateWindow(display_, root_, x, y, w, h, 0, CopyFromParent, InputOutput,
                                            CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
        if (title != nullptr) XStoreName(display_, window, title);
        if (map) XMapWindow(display_, window);
        XSync(display_, False);
        return window;
    }

    void fill(Window window, Rgb colour, unsigned w, unsigned h) {
        GC gc = XCreateGC(display_, window, 0, nullptr);
        XSetForeground(display_, gc, colour.pixel());
        XFillRectangle(display_, window, gc, 0, 0, w, h);
        XFreeGC(display_, gc);
        XSync(display_, False);
    }

    void paint_root(Rgb colour) {
        XSetWindowBackground(display_, root_, colour.pixel());
        XClearWindow(display_, root_);
        XSync(display_, False);
    }

    // The RandR outputs that show a picture, in the server's order.
    std::vector<RROutput> active_outputs() {
        std::vector<RROutput> outputs;
        XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display_, root_);
        for (int i = 0; i < resources->noutput; ++i) {
            XRROutputInfo* info = XRRGetOutputInfo(display_, resources, resources->outputs[i]);
            if (info->crtc != None) outputs.push_back(resources->outputs[i]);
            XRRFreeOutputInfo(info);
        }
        XRRFreeScreenResources(resources);
        return outputs;
    }

    static vidra::CaptureOptions options_for(std::optional<vidra::CaptureTarget> target) {
        vidra::CaptureOptions options;
        options.target = std::move(target);
        options.frame_rate = 120;
        options.output_type = 1;
        options.output_resolution = 6;
        return options;
    }

    static std::optional<vidra::BGRAFrame> video(vidra::CaptureFrame frame) {
        auto* v = std::get_if<vidra::VideoFrame>(&frame);
        if (v == nullptr) return std::nullopt;
        auto* bgra = std::get_if<vidra::BGRAFrame>(v);
        if (bgra == nullptr) return std::nullopt;
        return std::move(*bgra);
    }

    // The first frame after the capture started: the whole picture, read after everything the
    // test drew before the start.
    static vidra::BGRAFrame first_frame(vidra::Capturer& capturer) {
        auto frame = vidra::next_frame_for(capturer, 10s);
        if (!frame || !*frame) throw std::runtime_error("no frame arrived");
        auto bgra = video(std::move(**frame));
        if (!bgra) throw std::runtime_error("not a BGRA frame");
        return std::move(*bgra);
    }

    // Frames come only when the picture changed: what the test draws after the start arrives in
    // some frame. The first one that shows what `shows` looks for, else the last one seen.
    template <class Shows>
    static vidra::BGRAFrame frame_where(vidra::Capturer& capturer, Shows shows) {
        std::optional<vidra::BGRAFrame> last;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            auto frame = vidra::next_frame_for(capturer, 100ms);
            if (!frame || !*frame) continue;
            last = video(std::move(**frame));
            if (last && shows(*last)) return std::move(*last);
        }
        if (!last) throw std::runtime_error("no frame arrived");
        return std::move(*last);
    }

    static std::size_t pixels_not(const vidra::BGRAFrame& frame, std::array<std::uint8_t, 4> expected) {
        std::size_t wrong = 0;
        for (std::size_t i = 0; i + 4 <= frame.data.size(); i += 4)
            if (!std::equal(expected.begin(), expected.end(), frame.data.begin() + static_cast<long>(i)))
                ++wrong;
        return wrong;
    }

    testsupport::XServer xvfb_{{.width = 800, .height = 600}};
    Display* display_ = nullptr;
    Window root_ = None;
};

TEST_F(X11Capture, ListsMonitorsFirstThenOtherProcessesWindowsTopFirst) {
    const Window lower = make_window(10, 10, 120, 80, red, "lower");
    const Window upper = make_window(30, 30, 140, 90, green, "upper");
    const Window untitled = make_window(50, 50, 60, 40, blue, nullptr);
    make_window(0, 0, 50, 50, blue, "hidden", false);
    make_window(0, 0, 50, 50, blue, "popup", true, true);
    const Window own = make_window(0, 0, 50, 50, blue, "own");
    const auto pid = static_cast<unsigned long>(getpid());
    XChangeProperty(display_, own, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    const Window tool = make_window(0, 0, 50, 50, blue, "tool");
    const Atom utility = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_UTILITY", False);
    XChangeProperty(display_, tool, XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&utility), 1);
    // Raise the untitled one above the rest except own and tool.
    XRaiseWindow(display_, untitled);
    XSync(display_, False);

    const auto targets = vidra::list_targets();
    const auto outputs = active_outputs();
    ASSERT_FALSE(outputs.empty());
    ASSERT_EQ(targets.size(), outputs.size() + 3);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        EXPECT_EQ(targets[i].kind, vidra::TargetKind::Display);
        EXPECT_EQ(targets[i].id, static_cast<std::uint32_t>(outputs[i]));
        EXPECT_EQ(targets[i].raw_handle, outputs[i]);
        EXPECT_FALSE(targets[i].title.empty());
        EXPECT_EQ(targets[i].size, (std::pair<std::uint32_t, std::uint32_t>{800, 600}));
    }
    const auto* windows = &targets[outputs.size()];
    EXPECT_EQ(windows[0].raw_handle, untitled);
    EXPECT_EQ(windows[0].title, "");
    EXPECT_EQ(windows[1].raw_handle, upper);
    EXPECT_EQ(windows[1].title, "upper");
    EXPECT_EQ(windows[1].size, (std::pair<std::uint32_t, std::uint32_t>{140, 90}));
    EXPECT_EQ(windows[2].raw_handle, lower);
    EXPECT_EQ(windows[2].id, static_cast<std::uint32_t>(lower));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(windows[i].kind, vidra::TargetKind::Window);

    EXPECT_EQ(vidra::primary_monitor(), targets[0]);
}

TEST_F(X11Capture, WindowsUnderAWindowManagerAreListedByTheirOwnWindow) {
    if (access("/usr/bin/openbox", X_OK) != 0) GTEST_SKIP() << "no openbox";
    char home[] = "/tmp/vidra-home-XXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    const pid_t wm = fork();
    if (wm == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        setenv("HOME", home, 1);
        setenv("XDG_CONFIG_HOME", home, 1);
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, STDOUT_FILENO);
        dup2(null_fd, STDERR_FILENO);
        execlp("openbox", "openbox", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(wm, 0);
    // Managed once the window manager has put a frame around it.
    Window managed = None;
    bool framed = false;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (managed == None) managed = make_window(40, 40, 160, 120, green, "managed");
        Window root = None, parent = None, *children = nullptr;
        unsigned count = 0;
        XQueryTree(display_, managed, &root, &parent, &children, &count);
        if (children != nullptr) XFree(children);
        // Framed, mapped and marked as managed: what a listing then sees.
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, managed, &attributes);
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* state = nullptr;
        XGetWindowProperty(display_, managed, XInternAtom(display_, "WM_STATE", False), 0, 2, False,
                           AnyPropertyType, &type, &format, &items, &after, &state);
        if (state != nullptr) XFree(state);
        framed = parent != root_ && attributes.map_state == IsViewable && type != None;
        if (framed) break;
        std::this_thread::sleep_for(20ms);
    }
    const auto targets = framed ? vidra::list_targets() : std::vector<vidra::CaptureTarget>{};
    kill(wm, SIGTERM);
    waitpid(wm, nullptr, 0);
    std::system((std::string("rm -rf ") + home).c_str());
    ASSERT_TRUE(framed);

    std::vector<vidra::CaptureTarget> windows;
    for (const auto& t : targets)
        if (t.kind == vidra::TargetKind::Window) windows.push_back(t);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].raw_handle, managed);
    EXPECT_EQ(windows[0].title, "managed");
    EXPECT_EQ(windows[0].size, (std::pair<std::uint32_t, std::uint32_t>{160, 120}));
}

TEST_F(X11Capture, MonitorFramesHoldWhatWasDrawn) {
    paint_root(blue);
    make_window(100, 100, 50, 50, red, "red square", true, true);
    const auto monitor = vidra::list_targets().front();

    struct Case {
        std::optional<vidra::CropArea> crop;
        std::uint8_t output_type;
        std::uint8_t resolution;
        std::int32_t width, height;
        // first and last pixel as the frame's bytes
        std::array<std::uint8_t, 4> first, last;
    };
    const std::array<std::uint8_t, 4> blue_rgba{blue.r, blue.g, blue.b, 255};
    const std::array<std::uint8_t, 4> red_rgba{red.r, red.g, red.b, 255};
    const std::array<std::uint8_t, 4> blue_bgra{blue.b, blue.g, blue.r, 255};
    const Case cases[] = {
        {std::nullopt, 1, 6, 800, 600, blue_rgba, blue_rgba},
        {std::nullopt, 3, 6, 800, 600, blue_bgra, blue_bgra},
        // the crop straddles the red square's left edge: blue, then red
        {vidra::CropArea{89.2, 100, 20, 10}, 1, 6, 20, 10, blue_rgba, red_rgba},
        // scaled down to 640 wide
        {std::nullopt, 1, 0, 640, 480, blue_rgba, blue_rgba},
    };
    for (const auto& c : cases) {
        auto options = options_for(monitor);
        options.crop_area = c.crop;
        options.output_type = c.output_type;
        options.output_resolution = c.resolution;
        EXPECT_EQ(
            vidra::output_frame_size(options),
            (vidra::FrameSize{static_cast<std::uint32_t>(c.width), static_cast<std::uint32_t>(c.height)}));
        auto capturer = vidra::build_capturer(options);
        ASSERT_TRUE(capturer);
        vidra::start_capture(*capturer);
        const auto frame = first_frame(*capturer);
        vidra::stop_capture(*capturer);
        EXPECT_EQ(frame.width, c.width);
        EXPECT_EQ(frame.height, c.height);
        ASSERT_EQ(frame.data.size(), std::size_t(c.width) * std::size_t(c.height) * 4);
        EXPECT_TRUE(std::equal(c.first.begin(), c.first.end(), frame.data.begin()));
        EXPECT_TRUE(std::equal(c.last.begin(), c.last.end(), frame.data.end() - 4));
    }

    // Inside the red square every pixel is red.
    auto options = options_for(monitor);
    options.crop_area = vidra::CropArea{100, 100, 50, 50};
    auto capturer = vidra::build_capturer(options);
    ASSERT_TRUE(capturer);
    vidra::start_capture(*capturer);
    const auto frame = first_frame(*capturer);
    vidra::stop_capture(*capturer);
    EXPECT_EQ(frame.width, 50);
    EXPECT_EQ(pixels_not(frame, red_rgba), 0u);
}

TEST_F(X11Capture, WithoutTargetThePrimaryMonitorIsCaptured) {
    paint_root(green);
    auto options = options_for(std::nullopt);
    EXPECT_EQ(vidra::output_frame_size(options), (vidra::FrameSize{800, 600}));
    options.output_resolution = 0;
    EXPECT_EQ(vidra::output_frame_size(options), (vidra::FrameSize{640, 480}));
    options.output_resolution = 6;
    auto capturer = vidra::build_capturer(options);
    ASSERT_TRUE(capturer);
    vidra::start_capture(*capturer);
    const auto frame = first_frame(*capturer);
    vidra::stop_capture(*capturer);
    EXPECT_EQ(frame.width, 800);
    EXPECT_EQ(pixels_not(frame, {green.r, green.g, green.b, 255}), 0u);
}

TEST_F(X11Capture, CoveredWindowGivesItsOwnPixels) {
    const Window covered = make_window(0, 0, 200, 100, green, "covered");
    make_window(0, 0, 300, 300, red, "cover");
    const auto targets = vidra::list_targets();
    const auto it =
        std::find_if(targets.begin(), targets.end(), [](const auto& t) { return t.title == "covered"; });
    ASSERT_NE(it, targets.end());

    auto capturer = vidra::build_capturer(options_for(*it));
    ASSERT_TRUE(capturer);
    vidra::start_capture(*capturer);
    // Redirected now: what the window draws lands in its own pixmap although it is covered.
    fill(covered, green, 200, 100);
    const std::array<std::uint8_t, 4> green_rgba{green.r, green.g, green.b, 255};
    const auto frame = frame_where(*capturer, [&](const auto& f) { return pixels_not(f, green_rgba) == 0; });
    vidra::stop_capture(*capturer);
    EXPECT_EQ(frame.width, 200);
    EXPECT_EQ(frame.height, 100);
    EXPECT_EQ(pixels_not(frame, {green.r, green.g, green.b, 255}), 0u);
}

TEST_F(X11Capture, ResizedAndRemappedWindowIsReadAgainWithTheFirstBox) {
    const Window window = make_window(0, 0, 200, 100, green, "growing");
    const auto targets = vidra::list_targets();
    const auto it =
        std::find_if(targets.begin(), targets.end(), [](const auto& t) { return t.title == "growing"; });
    ASSERT_NE(it, targets.end());
    auto capturer = vidra::build_capturer(options_for(*it));
    ASSERT_TRUE(capturer);
    vidra::start_capture(*capturer);
    fill(window, green, 200, 100);
    const std::array<std::uint8_t, 4> green_rgba{green.r, green.g, green.b, 255};
    EXPECT_EQ(
        pixels_not(frame_where(*capturer, [&](const auto& f) { return pixels_not(f, green_rgba) == 0; }),
                   green_rgba),
        0u);
    // A resize or a new mapping gives the window a new pixmap; what it draws then must be seen.
    XResizeWindow(display_, window, 300, 200);
    XSync(display_, False);
    (void)vidra::next_frame_for(*capturer, 5s);
    XUnmapWindow(display_, window);
    XSync(display_, False);
    (void)vidra::next_frame_for(*capturer, 100ms);
    XMapWindow(display_, window);
    XSync(display_, False);
    fill(window, blue, 300, 200);
    const std::array<std::uint8_t, 4> blue_rgba{blue.r, blue.g, blue.b, 255};
    const auto frame = frame_where(*capturer, [&](const auto& f) { return pixels_not(f, blue_rgba) == 0; });
    vidra::stop_capture(*capturer);
    EXPECT_EQ(frame.width, 200);
    EXPECT_EQ(frame.height, 100);
    EXPECT_EQ(pixels_not(frame, {blue.r, blue.g, blue.b, 255}), 0u);
}

TEST_F(X11Capture, PointerIsDrawnOnlyWhenAsked) {
    paint_root(blue);
    XWarpPointer(display_, None, root_, 0, 0, 0, 0, 200, 150);
    XSync(display_, False);
    for (const bool show : {false, true}) {
        auto options = options_for(std::nullopt);
        options.show_cursor = show;
        auto capturer = vidra::build_capturer(options);
        ASSERT_TRUE(capturer);
        vidra::start_capture(*capturer);
        const auto frame = first_frame(*capturer);
        vidra::stop_capture(*capturer);
        // Where the frame differs from the background, and that it is near the pointer.
        std::size_t changed = 0;
        bool near = true;
        for (std::size_t i = 0; i + 4 <= frame.data.size(); i += 4) {
            if (frame.data[i] == blue.r && frame.data[i + 1] == blue.g && frame.data[i + 2] == blue.b)
                continue;
            ++changed;
            const auto x = static_cast<long>((i / 4) % 800);
            const auto y = static_cast<long>((i / 4) / 800);
            near = near && std::abs(x - 200) < 64 && std::abs(y - 150) < 64;
        }
        if (show) {
            EXPECT_GT(changed, 0u);
            EXPECT_TRUE(near);
        } else {
            EXPECT_EQ(changed, 0u);
        }
    }
}

// A pointer that moves is drawn where it is now and no longer where it was, in a frame that
// names both places' rows; moved by a device (raw motion) or warped (found by asking again).
TEST_F(X11Capture, AMovedPointerIsDrawnAnewAndItsOldPlaceRestored) {
    paint_root(blue);
    for (const bool warp : {false, true}) {
        XWarpPointer(display_, None, root_, 0, 0, 0, 0, 200, 150);
        XSync(display_, False);
        using namespace vidra::detail;
        X11Grabber grabber(vidra::list_targets().front(), {0, 0, 800, 600}, {800, 600}, PixelOrder::RGBA,
                           true, true);
        ASSERT_EQ(grabber.open(), "");
        vidra::VideoFrame first;
        ASSERT_EQ(grabber.grab(first), Grab::Frame);
        const auto covered = [](const vidra::VideoFrame& frame, long cx, long cy) {
            const auto& f = std::get<vidra::BGRxFrame>(frame);
            std::size_t changed = 0;
            for (long y = std::max(0L, cy - 40); y < std::min(600L, cy + 40); ++y)
                for (long x = std::max(0L, cx - 40); x < std::min(800L, cx + 40); ++x) {
                    const std::uint8_t* p = f.lent.get() + static_cast<std::size_t>(y) * f.stride +
                                            4 * static_cast<std::size_t>(x);
                    if (p[0] != blue.b || p[1] != blue.g || p[2] != blue.r) ++changed;
                }
            return changed;
        };
        ASSERT_GT(covered(first, 200, 150), 0u) << "the pointer is drawn";
        first = vidra::VideoFrame{};

        if (warp)
            XWarpPointer(display_, None, root_, 0, 0, 0, 0, 400, 450);
        else
            XTestFakeMotionEvent(display_, DefaultScreen(display_), 400, 450, CurrentTime);
        XSync(display_, False);
        vidra::VideoFrame moved;
        Grab grab = Grab::Skip;
        for (int i = 0; i < 1000 && grab != Grab::Frame; ++i) {
            grab = grabber.grab(moved);
            if (grab != Grab::Frame) std::this_thread::sleep_for(10ms);
        }
        ASSERT_EQ(grab, Grab::Frame) << (warp ? "warped" : "moved");
        const auto& frame = std::get<vidra::BGRxFrame>(moved);
        ASSERT_TRUE(frame.changed_rows);
        EXPECT_LE(frame.changed_rows->first, 150u);
        EXPECT_GE(frame.changed_rows->end, 451u);
        EXPECT_EQ(covered(moved, 200, 150), 0u) << "the old place shows the desktop again";
        EXPECT_GT(covered(moved, 400, 450), 0u);
    }
}

TEST_F(X11Capture, DestroyedWindowIsReportedClosedOnce) {
    const Window window = make_window(0, 0, 64, 64, green, "short-lived");
    const auto targets = vidra::list_targets();
    const auto it =
        std::find_if(targets.begin(), targets.end(), [](const auto& t) { return t.title == "short-lived"; });
    ASSERT_NE(it, targets.end());

    base::out::CaptureLines lines;
    auto capturer = vidra::build_capturer(options_for(*it));
    ASSERT_TRUE(capturer);
    vidra::start_capture(*capturer);
    ASSERT_TRUE(vidra::next_frame_for(*capturer, 5s));
    EXPECT_FALSE(vidra::capture_closed(*capturer));
    XDestroyWindow(display_, window);
    XSync(display_, False);
    // Frames grabbed before the window went may still be queued; after them nothing comes.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!lines.contains("Closed") && std::chrono::steady_clock::now() < deadline)
        (void)vidra::next_frame_for(*capturer, 20ms);
    ASSERT_TRUE(lines.contains("Closed"));
    EXPECT_TRUE(vidra::capture_closed(*capturer));
    while (vidra::next_frame_for(*capturer, 0ms)) {
    }
    EXPECT_FALSE(vidra::next_frame_for(*capturer, 300ms));
    vidra::stop_capture(*capturer);
    const auto printed = lines.lines();
    EXPECT_EQ(std::count(printed.begin(), printed.end(), "Closed"), 1);
}

TEST_F(X11Capture, StopEndsTheCaptureThread) {
    auto capturer = vidra::build_capturer(options_for(std::nullopt));
    ASSERT_TRUE(capturer);
    EXPECT_THROW(vidra::stop_capture(*capturer), vidra::FatalError);
    vidra::start_capture(*capturer);
    ASSERT_TRUE(vidra::next_frame_for(*capturer, 5s));
    vidra::stop_capture(*capturer);
    while (vidra::next_frame_for(*capturer, 0ms)) {
    }
    // The thread is joined: a change on the screen brings no frame any more, and the engine
    // still holds its sender.
    paint_root(red);
    EXPECT_FALSE(vidra::next_frame_for(*capturer, 300ms));
    EXPECT_FALSE(vidra::capture_closed(*capturer)) << "stopped, not closed";
    EXPECT_THROW(vidra::stop_capture(*capturer), vidra::FatalError);
}

// Damage: after the first whole picture only the rows that changed are read from the server
// again, straight into the buffer a frame lends, and nothing at all when nothing changed. A
// marker written into a lent buffer's untouched rows survives its next grab: they were not read.
struct DamageCase {
    const char* name;
    bool window;  // a window's own pixmap, else the monitor
    int x, y;     // the rectangle drawn, in the target's pixels
    unsigned w, h;
    vidra::RowRange rows;  // changed, and read
};

void PrintTo(const DamageCase& c, std::ostream* out) {
    *out << c.name;
}

class Damage : public X11Capture, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(Damage, OnlyTheChangedRowsAreReadAndAStillPictureGivesNoFrame) {
    const DamageCase& c = GetParam();
    paint_root(blue);
    std::optional<vidra::CaptureTarget> target = vidra::list_targets().front();
    Window window = None;
    std::size_t width = 800;
    std::size_t height = 600;
    if (c.window) {
        window = make_window(30, 40, 300, 200, green, "damaged");
        width = 300;
        height = 200;
        for (const auto& t : vidra::list_targets())
            if (t.title == "damaged") target = t;
    }
    using namespace vidra::detail;
    const vidra::CaptureArea area{0, 0, static_cast<double>(width), static_cast<double>(height)};
    X11Grabber grabber(*target, area, {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)},
                       PixelOrder::RGBA, false, true);
    ASSERT_EQ(grabber.open(), "");
    const Rgb background = c.window ? green : blue;
    if (c.window) fill(window, green, 300, 200);  // into the redirected pixmap

    auto lent = [](vidra::VideoFrame& frame) -> vidra::BGRxFrame& {
        return std::get<vidra::BGRxFrame>(frame);
    };
    vidra::VideoFrame first;
    ASSERT_EQ(grabber.grab(first), Grab::Frame);
    EXPECT_FALSE(lent(first).changed_rows) << "the first frame is all new";
    EXPECT_EQ(grabber.counts().rows_read, height);

    // Whatever the window's drawing above left pending, then stillness: no frame, nothing read.
    {
        vidra::VideoFrame settle;
        (void)grabber.grab(settle);
    }
    vidra::VideoFrame still;
    EXPECT_EQ(grabber.grab(still), Grab::Skip);
    EXPECT_EQ(grabber.counts().rows_read, 0u);

    // A marker in a row the drawing leaves alone, written into the buffer while it is lent.
    vidra::VideoFrame marked;
    if (c.window)
        fill(window, red, 1, 1);
    else
        make_window(0, 0, 1, 1, red, nullptr, true, true);
    ASSERT_EQ(grabber.grab(marked), Grab::Frame);
    const std::size_t stride = lent(marked).stride;
    const std::size_t marker_row = c.rows.first > 10 ? 5 : height - 5;
    auto* pixels = const_cast<std::uint8_t*>(lent(marked).lent.get());
    std::memset(pixels + marker_row * stride + std::size_t{4} * 100, 0x77, 4);
    marked = vidra::VideoFrame{};
    first = vidra::VideoFrame{};

    GC gc = XCreateGC(display_, c.window ? window : root_, 0, nullptr);
    XSetForeground(display_, gc, red.pixel());
    if (c.window) {
        XFillRectangle(display_, window, gc, c.x, c.y, c.w, c.h);
    } else {
        XSetSubwindowMode(display_, gc, IncludeInferiors);
        XFillRectangle(display_, root_, gc, c.x, c.y, c.w, c.h);
    }
    XFreeGC(display_, gc);
    XSync(display_, False);

    vidra::VideoFrame changed;
    ASSERT_EQ(grabber.grab(changed), Grab::Frame);
    const auto& frame = lent(changed);
    ASSERT_TRUE(frame.changed_rows);
    EXPECT_EQ(*frame.changed_rows, c.rows);
    EXPECT_EQ(grabber.counts().rows_read, c.rows.end - c.rows.first);
    ASSERT_EQ(frame.lent.get(), pixels) << "the buffer with the fewest rows to read is read into";
    const std::uint8_t* p = frame.lent.get();
    EXPECT_EQ(p[marker_row * stride + std::size_t{4} * 100], 0x77)
        << "a row outside the damage was read again";
    // The drawn rectangle, and its surroundings, as the server has them.
    const auto at = [&](long x, long y) {
        const std::uint8_t* q = p + static_cast<std::size_t>(y) * stride + 4 * static_cast<std::size_t>(x);
        return Rgb{q[2], q[1], q[0]};
    };
    const auto same = [](Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    const long mid_x = c.x + static_cast<long>(c.w / 2);
    const long mid_y = c.y + static_cast<long>(c.h / 2);
    EXPECT_TRUE(same(at(mid_x, mid_y), red));
    EXPECT_TRUE(same(at(mid_x, c.y - 1), background));
    EXPECT_TRUE(same(at(c.x - 1, mid_y), background));
}

INSTANTIATE_TEST_SUITE_P(X11Capture, Damage,
                         ::testing::Values(DamageCase{"monitor_band", false, 50, 100, 200, 20, {100, 120}},
                                           DamageCase{"monitor_bottom", false, 700, 590, 100, 10, {590, 600}},
                                           DamageCase{"window_band", true, 10, 60, 100, 30, {60, 90}}),
                         [](const auto& test) { return std::string(test.param.name); });

// Through the capturer: a picture that stays gives one whole frame and then none; a change
// brings a frame that names its rows.
TEST_F(X11Capture, AStillMonitorSendsNothingAndAChangeSendsItsRows) {
    paint_root(blue);
    auto options = options_for(std::nullopt);
    options.lend_frames = true;
    auto capturer = vidra::build_capturer(options);
    ASSERT_TRUE(capturer);
    vidra::start_capture(*capturer);
    auto first = vidra::next_frame_for(*capturer, 10s);
    ASSERT_TRUE(first && *first);
    const auto* whole = std::get_if<vidra::BGRxFrame>(&std::get<vidra::VideoFrame>(**first));
    ASSERT_NE(whole, nullptr) << "a lent frame";
    EXPECT_FALSE(whole->changed_rows);
    EXPECT_FALSE(vidra::next_frame_for(*capturer, 300ms)) << "nothing changed, yet a frame came";

    make_window(0, 300, 800, 10, red, nullptr, true, true);
    auto next = vidra::next_frame_for(*capturer, 10s);
    vidra::stop_capture(*capturer);
    ASSERT_TRUE(next && *next);
    const auto& frame = std::get<vidra::BGRxFrame>(std::get<vidra::VideoFrame>(**next));
    ASSERT_TRUE(frame.changed_rows);
    EXPECT_EQ(*frame.changed_rows, (vidra::RowRange{300, 310}));
    EXPECT_EQ(frame.lent.get()[305 * frame.stride + 2], red.r);
}

TEST(X11CaptureWithoutDisplay, IsNotSupported) {
    unsetenv("DISPLAY");
    EXPECT_FALSE(vidra::is_supported());
    auto capturer = vidra::build_capturer(vidra::CaptureOptions{});
    ASSERT_FALSE(capturer);
    EXPECT_EQ(capturer.error(), vidra::CaptureError::NotSupported);
    EXPECT_THROW(vidra::list_targets(), vidra::FatalError);
}

}  // namespace

namespace {

// Two monitors side by side on Xorg's dummy driver: each RandR output is listed with its own id,
// and capturing the second one reads the desktop from its own origin.
TEST(X11CaptureTwoMonitors, ListsBothOutputsAndCapturesEachFromItsOrigin) {
    testsupport::XServer server({.kind = testsupport::XServer::Kind::XorgDummy});
    if (!server.ok()) GTEST_SKIP() << "Xorg with the dummy driver cannot run here: " << server.error();
    ASSERT_EQ(std::system("xrandr --output DUMMY0 --mode 1024x768 >/dev/null 2>&1 && "
                          "xrandr --addmode DUMMY1 800x600 >/dev/null 2>&1 && "
                          "xrandr --output DUMMY1 --mode 800x600 --right-of DUMMY0 >/dev/null 2>&1"),
              0);
    Display* display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    const Window root = DefaultRootWindow(display);
    XSetWindowBackground(display, root, blue.pixel());
    XClearWindow(display, root);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = red.pixel();
    attributes.override_redirect = True;
    const Window square = XCreateWindow(display, root, 1024, 0, 800, 600, 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
    XMapWindow(display, square);
    XSync(display, False);

    const auto targets = vidra::list_targets();
    ASSERT_GE(targets.size(), 2u);
    EXPECT_EQ(targets[0].title, "DUMMY0");
    EXPECT_EQ(targets[1].title, "DUMMY1");
    EXPECT_EQ(targets[0].size, (std::pair<std::uint32_t, std::uint32_t>{1024, 768}));
    EXPECT_EQ(targets[1].size, (std::pair<std::uint32_t, std::uint32_t>{800, 600}));
    EXPECT_EQ(targets[1].position, (std::pair<std::uint32_t, std::uint32_t>{1024, 0}));
    EXPECT_NE(targets[0].id, targets[1].id);
    EXPECT_EQ(vidra::primary_monitor(), targets[0]);

    const struct {
        std::size_t index;
        Rgb colour;
        std::int32_t width;
    } cases[] = {{0, blue, 1024}, {1, red, 800}};
    for (const auto& c : cases) {
        vidra::CaptureOptions options;
        options.target = targets[c.index];
        options.frame_rate = 120;
        options.output_type = 1;
        auto capturer = vidra::build_capturer(options);
        ASSERT_TRUE(capturer);
        vidra::start_capture(*capturer);
        // The first frame is the whole picture, read after the drawing above.
        auto frame = vidra::next_frame_for(*capturer, std::chrono::seconds(10));
        vidra::stop_capture(*capturer);
        ASSERT_TRUE(frame && *frame);
        const auto& bgra = std::get<vidra::BGRAFrame>(std::get<vidra::VideoFrame>(**frame));
        EXPECT_EQ(bgra.width, c.width);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i + 4 <= bgra.data.size(); i += 4)
            if (bgra.data[i] != c.colour.r || bgra.data[i + 1] != c.colour.g ||
                bgra.data[i + 2] != c.colour.b || bgra.data[i + 3] != 255)
                ++wrong;
        EXPECT_EQ(wrong, 0u) << "monitor " << c.index;
    }
    XCloseDisplay(display);
}

// A captured monitor that RandR changes while it is captured. Switched off, its capture ends by
// itself: "Closed", and the capturer says so. Given another mode, the capture goes on with the box
// it started with: the part past the monitor's new edge is black, and the capturer is not closed.
TEST(X11CaptureTwoMonitors, AMonitorSwitchedOffClosesItsCaptureAndANewModeKeepsItsFirstBox) {
    testsupport::XServer server({.kind = testsupport::XServer::Kind::XorgDummy});
    if (!server.ok()) GTEST_SKIP() << "Xorg with the dummy driver cannot run here: " << server.error();
    ASSERT_EQ(std::system("xrandr --output DUMMY0 --mode 1024x768 >/dev/null 2>&1 && "
                          "xrandr --addmode DUMMY1 800x600 >/dev/null 2>&1 && "
                          "xrandr --addmode DUMMY1 640x480 >/dev/null 2>&1"),
              0);
    Display* display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    const Window root = DefaultRootWindow(display);
    const struct {
        const char* change;
        bool closed;
    } cases[] = {{"xrandr --output DUMMY1 --off", true}, {"xrandr --output DUMMY1 --mode 640x480", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        ASSERT_EQ(std::system("xrandr --output DUMMY1 --mode 800x600 --right-of DUMMY0 >/dev/null 2>&1"), 0);
        XSetWindowBackground(display, root, blue.pixel());
        XClearWindow(display, root);
        XSync(display, False);
        const auto targets = vidra::list_targets();
        ASSERT_GE(targets.size(), 2u);
        ASSERT_EQ(targets[1].title, "DUMMY1");
        vidra::CaptureOptions options;
        options.target = targets[1];
        options.frame_rate = 120;
        options.output_type = 1;
        base::out::CaptureLines lines;
        auto capturer = vidra::build_capturer(options);
        ASSERT_TRUE(capturer);
        vidra::start_capture(*capturer);
        ASSERT_TRUE(vidra::next_frame_for(*capturer, 10s));
        ASSERT_EQ(std::system((std::string(c.change) + " >/dev/null 2>&1").c_str()), 0);
        // A change on the monitor after its own: a capture that goes on sends it.
        XSetWindowBackground(display, root, red.pixel());
        XClearWindow(display, root);
        XSync(display, False);
        std::optional<vidra::BGRAFrame> red_frame;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline && !red_frame &&
               !vidra::capture_closed(*capturer)) {
            auto frame = vidra::next_frame_for(*capturer, 20ms);
            if (!frame || !*frame) continue;
            auto& bgra = std::get<vidra::BGRAFrame>(std::get<vidra::VideoFrame>(**frame));
            if (bgra.data.size() >= 4 && bgra.data[0] == red.r && bgra.data[2] == red.b)
                red_frame = std::move(bgra);
        }
        EXPECT_EQ(vidra::capture_closed(*capturer), c.closed);
        EXPECT_EQ(lines.contains("Closed"), c.closed);
        if (!c.closed) {
            ASSERT_TRUE(red_frame) << "no frame after the new mode";
            EXPECT_EQ(red_frame->width, 800);
            EXPECT_EQ(red_frame->height, 600);
            const auto at = [&](std::size_t x, std::size_t y) {
                const std::size_t i = (y * 800 + x) * 4;
                return std::array<std::uint8_t, 4>{red_frame->data[i], red_frame->data[i + 1],
                                                   red_frame->data[i + 2], red_frame->data[i + 3]};
            };
            EXPECT_EQ(at(639, 479), (std::array<std::uint8_t, 4>{red.r, red.g, red.b, 255}));
            EXPECT_EQ(at(700, 300), (std::array<std::uint8_t, 4>{0, 0, 0, 255})) << "past the new edge";
            EXPECT_EQ(at(300, 550), (std::array<std::uint8_t, 4>{0, 0, 0, 255})) << "below the new edge";
        }
        vidra::stop_capture(*capturer);
    }
    XCloseDisplay(display);
}

}  // namespace
