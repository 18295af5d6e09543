// A RandR 1.5 monitor that no output drives is a capture target like an output's monitor: listed
// after the outputs, with the monitor list's id for it, and captured from its own part of the screen.
// gtest first: Xlib defines None, which gtest uses as a name.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>

#include "testsupport/x_server.hpp"
#include "vidra/vidra.hpp"

namespace {

TEST(X11OutputlessMonitor, IsListedWithItsIdAndCapturedFromItsArea) {
    testsupport::XServer server({.kind = testsupport::XServer::Kind::XorgDummy});
    if (!server.ok()) GTEST_SKIP() << "Xorg with the dummy driver cannot run here: " << server.error();
    ASSERT_EQ(server.run("xrandr --fb 2720x1080 && xrandr --setmonitor Side 800/212x600/159+1920+100 none"),
              0);
    Display* display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    const Window root = DefaultRootWindow(display);
    XSetWindowBackground(display, root, 0x2040C0);
    XClearWindow(display, root);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0xE01030;
    attributes.override_redirect = True;
    const Window square = XCreateWindow(display, root, 1920, 100, 800, 600, 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
    XMapWindow(display, square);
    XSync(display, False);
    const std::uint32_t id = static_cast<std::uint32_t>(XInternAtom(display, "Side", True)) | 0x80000000u;

    const auto targets = vidra::list_targets();
    ASSERT_GE(targets.size(), 2u);
    EXPECT_EQ(targets[0].title, "DUMMY0");
    EXPECT_EQ(targets[1].kind, vidra::TargetKind::Display);
    EXPECT_EQ(targets[1].title, "Side");
    EXPECT_EQ(targets[1].id, id);
    EXPECT_EQ(targets[1].size, (std::pair<std::uint32_t, std::uint32_t>{800, 600}));
    EXPECT_EQ(targets[1].position, (std::pair<std::uint32_t, std::uint32_t>{1920, 100}));

    vidra::CaptureOptions options;
    options.target = targets[1];
    options.frame_rate = 120;
    options.output_type = 1;
    options.output_resolution = 6;
    EXPECT_EQ(vidra::output_frame_size(options), (vidra::FrameSize{800, 600}));
    auto capturer = vidra::build_capturer(options);
    ASSERT_TRUE(capturer);
    vidra::start_capture(*capturer);
    // Everything was drawn before the start, and a still monitor sends only its first frame.
    auto frame = vidra::next_frame_for(*capturer, std::chrono::seconds(10));
    vidra::stop_capture(*capturer);
    ASSERT_TRUE(frame && *frame);
    const auto& rgba = std::get<vidra::BGRAFrame>(std::get<vidra::VideoFrame>(**frame));
    EXPECT_EQ(rgba.width, 800);
    EXPECT_EQ(rgba.height, 600);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i + 4 <= rgba.data.size(); i += 4)
        if (rgba.data[i] != 0xE0 || rgba.data[i + 1] != 0x10 || rgba.data[i + 2] != 0x30 ||
            rgba.data[i + 3] != 255)
            ++wrong;
    EXPECT_EQ(wrong, 0u) << "pixels of the monitor that are not the window's";

    XCloseDisplay(display);
}

}  // namespace

#include "common_qov/common_monitor_handler.hpp"
#include "common_qov/x11_monitors.hpp"
#include "x11_connection.hpp"

namespace {

// The capture library, the monitor list and the companion library each keep the errors of their
// own connections, in one process, whichever installed its error handler first.
TEST(X11ErrorHandlers, EachConnectionGetsItsOwnErrorsWhoeverCameFirst) {
    testsupport::XServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    auto capture = vidra::detail::XConnection::open();
    ASSERT_TRUE(capture);
    (void)common_qov::all_monitors();  // the monitor list's connection comes after the capture's
    auto shared = common_qov::x11::Connection::open();
    ASSERT_TRUE(shared);
    const Window no_window = 0x1fffffff;
    XWindowAttributes attributes{};
    XGetWindowAttributes(capture->get(), no_window, &attributes);
    EXPECT_EQ(capture->sync_error(), BadWindow);
    EXPECT_EQ(shared->sync().error_code, 0) << "an error of another connection";
    XGetWindowAttributes(shared->get(), no_window, &attributes);
    EXPECT_EQ(shared->sync().error_code, BadWindow);
    EXPECT_EQ(capture->sync_error(), 0) << "an error of another connection";
}

}  // namespace
