// A screen's capture thread against a private Xvfb.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <thread>

#include "base/out.hpp"
#include "skydeck/scene_plugins/screens/capture_worker.hpp"
#include "testsupport/x_server.hpp"
#include "x_paint.hpp"

namespace skydeck::screens {
namespace {

using namespace std::chrono_literals;

template <class Pred>
bool eventually(Pred pred) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// A frame's pixels as R, G, B, A: its own bytes, or the B, G, R, X rows the capture lent it.
std::vector<std::uint8_t> rgba_of(const ConvertedFrame& frame) {
    if (!frame.lent) return frame.bytes;
    std::vector<std::uint8_t> out;
    for (std::size_t y = 0; y < frame.height; ++y)
        for (std::size_t x = 0; x < frame.width; ++x) {
            const std::uint8_t* p = frame.lent.get() + y * frame.stride + 4 * x;
            out.insert(out.end(), {p[2], p[1], p[0], 255});
        }
    return out;
}

class CaptureWorkerOnXvfb : public testing::Test {
  protected:
    void SetUp() override {
        if (!server.ok()) GTEST_SKIP() << server.error();
    }

    // An odd-sized monitor, so that the frame size must be made even.
    testsupport::XServer server{{.kind = testsupport::XServer::Kind::Xvfb, .width = 1366, .height = 768}};
};

TEST_F(CaptureWorkerOnXvfb, MonitorArrivesInTheSlotAsRgbaAtTheAnnouncedSize) {
    // Pure red on the desktop.
    ASSERT_TRUE(test::paint_root(server.display(), 0xff0000));

    const auto targets = vidra::list_targets();
    ASSERT_FALSE(targets.empty());
    records::RenderingWindow window;
    window.id = targets.front().id;
    window.name = "not a title";
    window.friendly_name = "Monitor 1";
    window.properties.capture_resolution = records::Resolution::R480p;

    const auto size = capture_frame_size(window);
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, (vidra::FrameSize{640, 358}));  // 640 / (1366 / 768) = 359.8, made even

    records::RenderingWindow unlisted = window;
    unlisted.id = 0xdeadbeef;
    EXPECT_FALSE(capture_frame_size(unlisted));

    base::out::CaptureLines lines;
    auto slot = std::make_shared<FrameSlot>();
    auto stop_flag = std::make_shared<StopFlag>(false);
    std::thread worker([&] { run_capture_worker(window, window.friendly_name, slot, stop_flag); });

    std::optional<ConvertedFrame> frame;
    ASSERT_TRUE(eventually([&] { return (frame = slot->take()).has_value(); }));
    EXPECT_EQ(frame->width, size->width);
    EXPECT_EQ(frame->height, size->height);
    ASSERT_EQ(frame->bytes.size(), std::size_t{size->width} * size->height * 4);
    // Corners and edges, away from the pointer in the middle of the screen.
    for (auto [x, y] :
         {std::pair<std::size_t, std::size_t>{0, 0}, {639, 0}, {0, 357}, {639, 357}, {320, 10}}) {
        const std::uint8_t* p = frame->bytes.data() + (y * size->width + x) * 4;
        EXPECT_THAT((std::vector<std::uint8_t>(p, p + 4)), testing::ElementsAre(255, 0, 0, 255))
            << x << "," << y;
    }

    // The screen goes: the thread ends soon, though frames keep coming.
    stop_flag->store(true);
    worker.join();
    EXPECT_THAT(lines.lines(), testing::ElementsAre("Started screen capture for monitor: Monitor 1",
                                                    "Stopping screen capture for monitor: Monitor 1"));
}

TEST_F(CaptureWorkerOnXvfb, WindowFoundByTitleIsCapturedUntilItGoesAndItsScreenStops) {
    test::TestWindow editor(server.display(), "Editor", 200, 100, 0x00ff00);
    ASSERT_TRUE(editor.ok());
    records::RenderingWindow window;
    window.id = editor.id() + 1000;  // a stale id: the title finds it
    window.name = "Editor";
    window.friendly_name = "Editor window";
    window.properties.capture_resolution = records::Resolution::R2160p;

    const auto size = capture_frame_size(window);
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, (vidra::FrameSize{200, 100}));  // never larger than the window

    base::out::CaptureLines lines;
    auto slot = std::make_shared<FrameSlot>();
    auto stop_flag = std::make_shared<StopFlag>(false);
    std::thread worker([&] { run_capture_worker(window, window.friendly_name, slot, stop_flag); });
    ASSERT_TRUE(eventually([&] { return !lines.lines().empty(); }));
    editor.fill();  // redirected by now: drawn into the window's own pixmap

    // The window's own buffer, lent as it is by the capture.
    const std::vector<std::uint8_t> green{0, 255, 0, 255};
    std::optional<ConvertedFrame> frame;
    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE(eventually([&] {
        frame = slot->take();
        if (frame) pixels = rgba_of(*frame);
        return frame && pixels.size() >= 4 && std::equal(green.begin(), green.end(), pixels.begin());
    }));
    EXPECT_TRUE(frame->lent);
    EXPECT_EQ(frame->width, 200u);
    EXPECT_EQ(frame->height, 100u);
    ASSERT_EQ(pixels.size(), std::size_t{200} * 100 * 4);
    std::size_t not_green = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        if (!std::equal(green.begin(), green.end(), pixels.begin() + static_cast<std::ptrdiff_t>(i)))
            ++not_green;
    EXPECT_EQ(not_green, 0u);
    frame.reset();  // the lent buffer goes back to the capture

    editor.destroy();
    ASSERT_TRUE(eventually([&] { return lines.contains("Closed"); }));
    // Nothing arrives any more; the thread still ends once its screen goes.
    stop_flag->store(true);
    worker.join();
    EXPECT_THAT(lines.lines(),
                testing::ElementsAre("Started screen capture for monitor: Editor window", "Closed",
                                     "Stopping screen capture for monitor: Editor window"));
}

}  // namespace
}  // namespace skydeck::screens
