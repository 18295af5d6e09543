#include "skydeck/scene_plugins/screens/capture_worker.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/out.hpp"
#include "records/testing/rendering_window.hpp"
#include "vidra/fatal.hpp"
#include "vidra/scripted.hpp"

namespace skydeck::screens {
namespace {

using namespace std::chrono_literals;
using records::Fps;
using records::RenderingWindow;
using records::Resolution;
using Bytes = std::vector<std::uint8_t>;

template <class Frame>
// NOLINTNEXTLINE(performance-unnecessary-value-param): moved; clang-tidy 14 misses it in a template
vidra::VideoFrame frame_of(Bytes data, std::int32_t width = 1, std::int32_t height = 1) {
    Frame frame;
    frame.width = width;
    frame.height = height;
    frame.data = std::move(data);
    return frame;
}

vidra::CaptureTarget target(vidra::TargetKind kind, std::uint32_t id, std::string title) {
    vidra::CaptureTarget t;
    t.kind = kind;
    t.id = id;
    t.raw_handle = id;
    t.title = std::move(title);
    return t;
}

RenderingWindow window(std::uint32_t id, const std::string& name) {
    return records::samples::window(id).named(name, "Friendly " + name);
}

template <class Pred>
bool eventually(Pred pred) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// --- conversion -----------------------------------------------------------------------------

struct ConvertCase {
    const char* name;
    vidra::VideoFrame frame;
    Bytes bytes;
    std::uint32_t width;
    std::uint32_t height;
};

TEST(ConvertFrame, TurnsEachKnownLayoutIntoRgba) {
    const ConvertCase cases[] = {
        {"partial pixel dropped",
         frame_of<vidra::BGRAFrame>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 3, 1),
         {3, 2, 1, 4, 7, 6, 5, 8},
         3,
         1},
        {"empty frame stays a frame", frame_of<vidra::BGRAFrame>({}, 0, 0), {}, 0, 0},
        {"desktop red", frame_of<vidra::BGRAFrame>({0, 0, 255, 255}), {255, 0, 0, 255}, 1, 1},
        {"alpha kept", frame_of<vidra::BGRAFrame>({10, 20, 30, 40}), {30, 20, 10, 40}, 1, 1},
        {"padding byte made opaque",
         frame_of<vidra::BGRxFrame>({10, 20, 30, 0, 1, 2, 3, 7}, 2, 1),
         {30, 20, 10, 255, 3, 2, 1, 255},
         2,
         1},
        {"three-byte pixels widened",
         frame_of<vidra::BGRFrame>({10, 20, 30, 40, 50, 60, 70}, 2, 1),
         {30, 20, 10, 255, 60, 50, 40, 255},
         2,
         1},
        {"negative size is no size", frame_of<vidra::BGRAFrame>({1, 2, 3, 4}, -1, 5), {3, 2, 1, 4}, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto converted = convert_frame(c.frame);
        ASSERT_TRUE(converted);
        EXPECT_EQ(converted->bytes, c.bytes);
        EXPECT_EQ(converted->width, c.width);
        EXPECT_EQ(converted->height, c.height);
    }
}

// Big enough to be split between the pool's workers.
TEST(ConvertFrame, WholeFrameMatchesThePixelRule) {
    constexpr std::int32_t w = 641, h = 361;
    Bytes data(static_cast<std::size_t>(w * h) * 4 + 3);
    std::iota(data.begin(), data.end(), std::uint8_t{0});
    auto converted = convert_frame(frame_of<vidra::BGRAFrame>(data, w, h));
    ASSERT_TRUE(converted);
    ASSERT_EQ(converted->bytes.size(), data.size() - 3);
    for (std::size_t i = 0; i < converted->bytes.size(); i += 4) {
        ASSERT_EQ(converted->bytes[i], data[i + 2]) << i;
        ASSERT_EQ(converted->bytes[i + 1], data[i + 1]) << i;
        ASSERT_EQ(converted->bytes[i + 2], data[i]) << i;
        ASSERT_EQ(converted->bytes[i + 3], data[i + 3]) << i;
    }
}

TEST(ConvertFrame, OtherLayoutsAreReportedAndGiveNothing) {
    const vidra::VideoFrame frames[] = {frame_of<vidra::RGBFrame>({1, 2, 3}),
                                        frame_of<vidra::RGBxFrame>({1, 2, 3, 4}),
                                        frame_of<vidra::XBGRFrame>({1, 2, 3, 4}), vidra::YUVFrame{}};
    for (const auto& frame : frames) {
        SCOPED_TRACE(vidra::debug_string(frame));
        base::out::CaptureLines lines;
        EXPECT_FALSE(convert_frame(frame));
        EXPECT_THAT(lines.lines(), testing::ElementsAre("Unhandled Frame " + vidra::debug_string(frame)));
    }
}

// --- targets and options ---------------------------------------------------------------------

TEST(FindCaptureTarget, FirstListedTargetMatchingByIdOrTitleWins) {
    using vidra::TargetKind;
    const std::vector<vidra::CaptureTarget> listing = {
        target(TargetKind::Display, 7, "DP-1"), target(TargetKind::Display, 8, "HDMI-1"),
        target(TargetKind::Window, 9, "Editor"), target(TargetKind::Window, 10, "editor")};
    struct Case {
        const char* name;
        RenderingWindow window;
        std::optional<std::uint32_t> found;
    } cases[] = {
        {"by id", window(8, "gone"), 8},
        {"by title", window(99, "Editor"), 9},
        {"title is case-sensitive", window(99, "EDITOR"), std::nullopt},
        {"earlier title beats later id", window(9, "HDMI-1"), 8},
        {"earlier id beats later title", window(7, "editor"), 7},
        {"nothing matches", window(42, "Other"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto found = find_capture_target(c.window, listing);
        ASSERT_EQ(found.has_value(), c.found.has_value());
        if (found) {
            EXPECT_EQ(*found, listing[*c.found - 7]);
        }
    }
    EXPECT_FALSE(find_capture_target(window(7, "DP-1"), {}));
}

TEST(CaptureOptions, FollowTheWindowsRateAndResolution) {
    struct Case {
        Fps fps;
        Resolution resolution;
        std::uint32_t frame_rate;
        std::uint8_t output_resolution;
    } cases[] = {{Fps::F30, Resolution::R480p, 30, 0},
                 {Fps::F75, Resolution::R1080p, 75, 2},
                 {Fps::F120, Resolution::Captured, 120, 6}};
    const auto monitor = target(vidra::TargetKind::Display, 7, "DP-1");
    for (const auto& c : cases) {
        RenderingWindow w = window(7, "DP-1");
        w.properties.capture_fps = c.fps;
        w.properties.capture_resolution = c.resolution;
        const auto options = capture_options(w, monitor);
        EXPECT_EQ(options.frame_rate, c.frame_rate);
        EXPECT_EQ(options.output_resolution, c.output_resolution);
        EXPECT_EQ(options.target, monitor);
        EXPECT_FALSE(options.crop_area);
        EXPECT_FALSE(options.excluded_targets);
        EXPECT_TRUE(options.show_cursor);
        EXPECT_FALSE(options.show_highlight);
        EXPECT_FALSE(options.capture_audio);
        EXPECT_EQ(options.output_type, 3);  // B, G, R, A frames: the swap gives the image's order
        EXPECT_TRUE(options.lend_frames) << "the capture's own buffers, read once where they lie";
    }
}

// --- the slot ---------------------------------------------------------------------------------

TEST(FrameSlot, KeepsOnlyTheNewestFrameUntilTaken) {
    FrameSlot slot;
    EXPECT_FALSE(slot.take());
    slot.put({{1, 1, 1, 1}, 1, 1});
    slot.put({{2, 2, 2, 2}, 1, 1});
    auto taken = slot.take();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->bytes, (Bytes{2, 2, 2, 2}));
    EXPECT_FALSE(slot.take());

    slot.put({{3, 3, 3, 3}, 1, 1});
    Bytes copied;
    EXPECT_TRUE(slot.consume([&](const ConvertedFrame& frame) { copied = frame.bytes; }));
    EXPECT_EQ(copied, (Bytes{3, 3, 3, 3}));
    EXPECT_FALSE(slot.has_frame());
    EXPECT_FALSE(slot.consume([](const ConvertedFrame&) { FAIL() << "empty slot"; }));
}

// A frame that replaces one not yet taken carries that one's changed rows too: the screen has
// not shown them. Only frames of one size add up; otherwise every row counts as changed.
TEST(FrameSlot, AReplacedFramesChangedRowsAreKept) {
    struct Case {
        const char* name;
        std::optional<vidra::RowRange> older, newer;
        std::uint32_t older_width;
        std::optional<vidra::RowRange> taken;
    } cases[] = {
        {"both_known", vidra::RowRange{10, 20}, vidra::RowRange{30, 40}, 1, vidra::RowRange{10, 40}},
        {"older_all", std::nullopt, vidra::RowRange{30, 40}, 1, std::nullopt},
        {"newer_all", vidra::RowRange{10, 20}, std::nullopt, 1, std::nullopt},
        {"older_other_size", vidra::RowRange{10, 20}, vidra::RowRange{30, 40}, 2, std::nullopt},
    };
    for (const auto& c : cases) {
        FrameSlot slot;
        ConvertedFrame older{Bytes(std::size_t{4} * c.older_width * 50), c.older_width, 50};
        older.changed_rows = c.older;
        ConvertedFrame newer{Bytes(std::size_t{4} * 50), 1, 50};
        newer.changed_rows = c.newer;
        slot.put(std::move(older));
        slot.put(std::move(newer));
        auto taken = slot.take();
        ASSERT_TRUE(taken) << c.name;
        EXPECT_EQ(taken->changed_rows, c.taken) << c.name;
        // Once taken, a frame's rows are its own.
        ConvertedFrame next{Bytes(std::size_t{4} * 50), 1, 50};
        next.changed_rows = vidra::RowRange{1, 2};
        slot.put(std::move(next));
        EXPECT_EQ(slot.take()->changed_rows, (vidra::RowRange{1, 2})) << c.name;
    }
}

// A lent B, G, R, X frame goes on as it is, its buffer still lent: nothing is copied on the way.
TEST(ConvertFrame, LentFramesArePassedOnLent) {
    auto buffer = std::make_shared<Bytes>(Bytes(3 * 2 * 4 + 8, 9));
    vidra::BGRxFrame lent;
    lent.width = 3;
    lent.height = 2;
    lent.stride = 16;  // rows longer than the pixels
    lent.lent = std::shared_ptr<const std::uint8_t>(buffer, buffer->data());
    lent.changed_rows = vidra::RowRange{1, 2};
    auto converted = convert_frame(vidra::VideoFrame{lent});
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->lent.get(), buffer->data());
    EXPECT_EQ(converted->stride, 16u);
    EXPECT_TRUE(converted->bytes.empty());
    EXPECT_EQ(converted->width, 3u);
    EXPECT_EQ(converted->height, 2u);
    EXPECT_EQ(converted->changed_rows, (vidra::RowRange{1, 2}));

    // Rows too short for the frame's width cannot be read where they lie: they are copied.
    lent.stride = 8;
    (*buffer)[2] = 200;
    auto copied = convert_frame(vidra::VideoFrame{lent});
    ASSERT_TRUE(copied);
    EXPECT_FALSE(copied->lent);
    ASSERT_EQ(copied->bytes.size(), 3u * 2u * 4u);
    EXPECT_EQ(copied->bytes[0], 200) << "B, G, R, X into R, G, B, A";
    EXPECT_EQ(copied->bytes[3], 255);
}

// --- the capture thread -----------------------------------------------------------------------

class CaptureWorker : public testing::Test {
  protected:
    // A backend whose listing is `listing` and whose capturer is the scripted one.
    CaptureBackend backend(std::vector<vidra::CaptureTarget> listing) {
        CaptureBackend b;
        b.list_targets = [listing = std::move(listing)] { return listing; };
        b.build_capturer =
            [this](
                const vidra::CaptureOptions& options) -> base::Result<vidra::Capturer, vidra::CaptureError> {
            built_with = options;
            return std::move(scripted.capturer);
        };
        b.stop_check_interval = 5ms;
        return b;
    }

    void start(RenderingWindow w, CaptureBackend b) {
        thread = std::thread([this, w = std::move(w), b = std::move(b)] {
            run_capture_worker(w, w.friendly_name, slot, stop_flag, b);
        });
    }

    void TearDown() override {
        stop_flag->store(true);
        if (thread.joinable()) thread.join();
    }

    vidra::scripted::ScriptedCapturer scripted = vidra::scripted::make_capturer({});
    std::shared_ptr<FrameSlot> slot = std::make_shared<FrameSlot>();
    std::shared_ptr<StopFlag> stop_flag = std::make_shared<StopFlag>(false);
    std::optional<vidra::CaptureOptions> built_with;
    base::out::CaptureLines lines;
    std::thread thread;
    CaptureThreads threads;  // last: its threads end before what they use goes
};

TEST_F(CaptureWorker, LeavesTheNewestConvertedFrameAndStopsOnTheFlag) {
    const auto monitor = target(vidra::TargetKind::Display, 7, "DP-1");
    for (auto frame :
         {vidra::CaptureFrame(frame_of<vidra::BGRAFrame>({0, 0, 255, 255})),
          vidra::CaptureFrame(frame_of<vidra::BGRAFrame>({255, 0, 0, 255, 0, 255, 0, 255}, 2, 1)),
          vidra::CaptureFrame(vidra::AudioFrame{}),
          vidra::CaptureFrame(vidra::VideoFrame(vidra::YUVFrame{}))})
        ASSERT_TRUE(scripted.frames.send(std::move(frame)));
    start(window(7, "Monitor 1"), backend({monitor}));

    // The rejected frame comes last: once it is reported, the two before it are in.
    ASSERT_TRUE(eventually([&] { return lines.lines().size() == 2; }));
    auto taken = slot->take();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->bytes, (Bytes{0, 0, 255, 255, 0, 255, 0, 255}));
    EXPECT_EQ(taken->width, 2u);
    EXPECT_FALSE(slot->has_frame());
    ASSERT_TRUE(built_with);
    EXPECT_EQ(built_with->target, monitor);

    stop_flag->store(true);  // while nothing arrives
    thread.join();
    EXPECT_THAT(lines.lines(),
                testing::ElementsAre("Started screen capture for monitor: Friendly Monitor 1",
                                     testing::StartsWith("Unhandled Frame YUVFrame("),
                                     "Stopping screen capture for monitor: Friendly Monitor 1"));
    EXPECT_EQ(scripted.counts->starts, 1);
    EXPECT_EQ(scripted.counts->stops, 1);
}

TEST_F(CaptureWorker, EndsOnceEverySenderOfItsFramesIsGone) {
    scripted = vidra::scripted::make_capturer({}, vidra::scripted::Senders::TestOnly);
    ASSERT_TRUE(scripted.frames.send(vidra::CaptureFrame(frame_of<vidra::BGRAFrame>({1, 2, 3, 4}))));
    { auto gone = std::move(scripted.frames); }
    auto b = backend({});
    b.stop_check_interval = 1h;  // only the closed channel can end the wait
    start(window(7, "Monitor 1"), b);
    thread.join();  // the flag is never set
    EXPECT_THAT(lines.lines(),
                testing::ElementsAre("Started screen capture for monitor: Friendly Monitor 1",
                                     "Failed to get next frame: RecvError",
                                     "Stopping screen capture for monitor: Friendly Monitor 1"));
    auto taken = slot->take();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->bytes, (Bytes{3, 2, 1, 4}));
    EXPECT_EQ(scripted.counts->stops, 1);
}

TEST_F(CaptureWorker, EndsOnceItsCaptureHasClosedWithWhatCameBeforeInTheSlot) {
    ASSERT_TRUE(scripted.frames.send(vidra::CaptureFrame(frame_of<vidra::BGRAFrame>({1, 2, 3, 4}))));
    *scripted.closed = true;  // the channel stays open, as a real engine's does
    auto progress = std::make_shared<CaptureProgress>();
    auto b = backend({target(vidra::TargetKind::Display, 7, "DP-1")});
    thread = std::thread(
        [&, b] { run_capture_worker(window(7, "Monitor 1"), "Monitor 1", slot, stop_flag, b, progress); });
    thread.join();  // the flag is never set
    EXPECT_THAT(lines.lines(), testing::ElementsAre("Started screen capture for monitor: Monitor 1",
                                                    "Stopping screen capture for monitor: Monitor 1"));
    auto taken = slot->take();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->bytes, (Bytes{3, 2, 1, 4}));
    EXPECT_TRUE(progress->delivered);
    EXPECT_TRUE(progress->ended);
    EXPECT_EQ(scripted.counts->stops, 1);
}

// Started again, a capture takes its own target or none, and a quiet one keeps its failures to
// itself; either way the thread ends, and its progress says so without a frame.
TEST_F(CaptureWorker, StartedAgainItTakesOnlyItsOwnTargetAndAQuietOneSaysNoFailure) {
    const struct {
        const char* what;
        bool listed;
        bool builds;
        bool quiet;
        std::vector<std::string> printed;
    } cases[] = {
        {"unlisted", false, true, false, {"Target not found for screen capture: Monitor 1"}},
        {"unlisted, quiet", false, true, true, {}},
        {"refused", true, false, false, {"Failed to build capturer: NotSupported"}},
        {"refused, quiet", true, false, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lines.clear();
        built_with.reset();
        auto b = backend(c.listed ? std::vector{target(vidra::TargetKind::Display, 7, "DP-1")}
                                  : std::vector<vidra::CaptureTarget>{});
        if (!c.builds)
            b.build_capturer = [&](const vidra::CaptureOptions& options)
                -> base::Result<vidra::Capturer, vidra::CaptureError> {
                built_with = options;
                return base::make_unexpected(vidra::CaptureError::NotSupported);
            };
        auto progress = std::make_shared<CaptureProgress>();
        run_capture_worker(window(7, "Monitor 1"), "Monitor 1", slot, stop_flag, b, progress,
                           CaptureStart{.again = true, .quiet = c.quiet});
        EXPECT_EQ(lines.lines(), c.printed);
        EXPECT_EQ(built_with.has_value(), c.listed) << "never the primary monitor in its place";
        EXPECT_TRUE(progress->ended);
        EXPECT_FALSE(progress->delivered);
    }
    EXPECT_EQ(scripted.counts->starts, 0);
}

TEST_F(CaptureWorker, CapturerThatCannotBeBuiltEndsTheThreadWithOneLine) {
    for (auto error : {vidra::CaptureError::NotSupported, vidra::CaptureError::PermissionNotGranted}) {
        lines.clear();
        auto b = backend({target(vidra::TargetKind::Display, 7, "DP-1")});
        b.build_capturer =
            [&](const vidra::CaptureOptions& options) -> base::Result<vidra::Capturer, vidra::CaptureError> {
            built_with = options;
            return base::make_unexpected(error);
        };
        run_capture_worker(window(42, "Unlisted"), "Unlisted", slot, stop_flag, b);
        EXPECT_THAT(lines.lines(), testing::ElementsAre("Failed to build capturer: " +
                                                        std::string(vidra::error_name(error))));
        // No target matched: the library is left to capture the primary monitor.
        ASSERT_TRUE(built_with);
        EXPECT_FALSE(built_with->target);
    }
    EXPECT_EQ(scripted.counts->starts, 0);
}

TEST_F(CaptureWorker, FatalConditionOfTheLibraryEndsOnlyTheThread) {
    auto b = backend({});
    b.list_targets = []() -> std::vector<vidra::CaptureTarget> {
        throw vidra::FatalError("Failed to enumerate monitors");
    };
    testing::internal::CaptureStderr();
    run_capture_worker(window(7, "Monitor 1"), "Monitor 1", slot, stop_flag, b);
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_THAT(error, testing::HasSubstr("Failed to enumerate monitors"));
    EXPECT_TRUE(lines.lines().empty());
    EXPECT_FALSE(built_with);
}

TEST_F(CaptureWorker, StartedWorkerSharesItsSlotAndFlagWithTheComponent) {
    auto renderer = start_capture_worker(engine::Handle<engine::Image>{5}, window(7, "Monitor 1"), threads,
                                         backend({target(vidra::TargetKind::Display, 7, "DP-1")}));
    EXPECT_EQ(renderer.image.id, 5u);
    EXPECT_FALSE(renderer.stop_flag->load());
    ASSERT_TRUE(scripted.frames.send(vidra::CaptureFrame(frame_of<vidra::BGRAFrame>({1, 2, 3, 4}))));
    ASSERT_TRUE(eventually([&] { return renderer.frame_slot->has_frame(); }));
    renderer.stop();
    ASSERT_TRUE(eventually([&] { return scripted.counts->stops == 1; }));
    EXPECT_THAT(lines.lines(), testing::Contains("Stopping screen capture for monitor: Friendly Monitor 1"));
}

TEST_F(CaptureWorker, ReleasedComponentStopsItsThreadOnceItsLastCopyGoes) {
    std::optional<VideoRenderer> renderer =
        start_capture_worker({}, window(7, "Monitor 1"), threads, backend({}));
    ASSERT_TRUE(eventually([&] { return scripted.counts->starts == 1; }));
    std::optional<VideoRenderer> copy = renderer;
    const auto flag = renderer->stop_flag;
    renderer.reset();
    EXPECT_FALSE(flag->load());
    copy.reset();
    EXPECT_TRUE(flag->load());
    ASSERT_TRUE(eventually([&] { return scripted.counts->stops == 1; }));
}

TEST_F(CaptureWorker, StoppingAllThreadsReturnsOnceEachCaptureHasStopped) {
    const VideoRenderer renderer = start_capture_worker({}, window(7, "Monitor 1"), threads, backend({}));
    ASSERT_TRUE(eventually([&] { return scripted.counts->starts == 1; }));
    EXPECT_EQ(threads.count(), 1u);
    threads.stop_all();
    EXPECT_TRUE(renderer.stop_flag->load());
    EXPECT_EQ(scripted.counts->stops, 1);
    EXPECT_THAT(lines.lines(), testing::Contains("Stopping screen capture for monitor: Friendly Monitor 1"));
    EXPECT_EQ(threads.count(), 0u);
}

}  // namespace
}  // namespace skydeck::screens
