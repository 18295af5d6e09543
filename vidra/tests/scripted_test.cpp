#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "vidra/fatal.hpp"
#include "vidra/scripted.hpp"

namespace {

using namespace std::chrono_literals;

TEST(ScriptedCapturer, DeliversWhatIsSentInOrderAndKeepsTheChannelOpen) {
    auto scripted = vidra::scripted::make_capturer(vidra::CaptureOptions{});
    EXPECT_THROW(vidra::stop_capture(scripted.capturer), vidra::FatalError);
    vidra::start_capture(scripted.capturer);
    for (std::int32_t w : {1, 2}) {
        vidra::BGRAFrame frame;
        frame.width = w;
        ASSERT_TRUE(scripted.frames.send(vidra::CaptureFrame(vidra::VideoFrame(frame))));
    }
    for (std::int32_t w : {1, 2}) {
        auto frame = vidra::next_frame(scripted.capturer);
        ASSERT_TRUE(frame);
        EXPECT_EQ(std::get<vidra::BGRAFrame>(std::get<vidra::VideoFrame>(*frame)).width, w);
    }
    // The engine still holds a sender: nothing arrives, but the channel is not closed.
    { auto gone = std::move(scripted.frames); }
    EXPECT_FALSE(vidra::next_frame_for(scripted.capturer, 10ms));
    vidra::stop_capture(scripted.capturer);
    EXPECT_EQ(scripted.counts->starts, 1);
    EXPECT_EQ(scripted.counts->stops, 1);
}

TEST(ScriptedCapturer, ClosedByTheTestItSaysSoWhileItsChannelStaysOpen) {
    auto scripted = vidra::scripted::make_capturer(vidra::CaptureOptions{});
    vidra::start_capture(scripted.capturer);
    EXPECT_FALSE(vidra::capture_closed(scripted.capturer));
    ASSERT_TRUE(scripted.frames.send(vidra::CaptureFrame(vidra::VideoFrame(vidra::BGRAFrame{}))));
    *scripted.closed = true;
    EXPECT_TRUE(vidra::capture_closed(scripted.capturer));
    EXPECT_TRUE(vidra::next_frame_for(scripted.capturer, 0ms)) << "what was sent still arrives";
    EXPECT_FALSE(vidra::next_frame_for(scripted.capturer, 10ms));
    vidra::stop_capture(scripted.capturer);
}

TEST(ScriptedCapturer, WithTheTestAsOnlySenderDroppingItClosesTheChannel) {
    auto scripted =
        vidra::scripted::make_capturer(vidra::CaptureOptions{}, vidra::scripted::Senders::TestOnly);
    ASSERT_TRUE(scripted.frames.send(vidra::CaptureFrame(vidra::VideoFrame(vidra::BGRAFrame{}))));
    { auto gone = std::move(scripted.frames); }
    EXPECT_TRUE(vidra::next_frame(scripted.capturer));  // what was sent still arrives
    auto closed = vidra::next_frame_for(scripted.capturer, 10s);
    ASSERT_TRUE(closed);
    EXPECT_FALSE(*closed);
}

}  // namespace
