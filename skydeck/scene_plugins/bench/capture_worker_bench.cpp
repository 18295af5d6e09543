// One captured 1920 x 1080 frame on its way into a screen's frame slot, against a plain copy of
// the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "base/out.hpp"
#include "skydeck/scene_plugins/screens/capture_worker.hpp"
#include "vidra/scripted.hpp"

namespace {

constexpr std::int32_t width = 1920;
constexpr std::int32_t height = 1080;
constexpr std::size_t frame_bytes = std::size_t{width} * height * 4;

vidra::VideoFrame captured(std::vector<std::uint8_t> bytes) {
    vidra::BGRAFrame frame;
    frame.width = width;
    frame.height = height;
    frame.data = std::move(bytes);
    return frame;
}

void BM_Memcpy1080p(benchmark::State& state) {
    std::vector<std::uint8_t> src(frame_bytes, 7);
    std::vector<std::uint8_t> dst(frame_bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), frame_bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame_bytes));
}
BENCHMARK(BM_Memcpy1080p)->UseRealTime();

// What the capture thread does with each frame: the conversion, then the swap into the slot. The
// frame taken back out of the slot is delivered again, so no copy hides in the loop.
void BM_ConvertIntoSlot1080p(benchmark::State& state) {
    skydeck::screens::FrameSlot slot;
    std::vector<std::uint8_t> bytes(frame_bytes, 7);
    for (auto _ : state) {
        auto converted = skydeck::screens::convert_frame(captured(std::move(bytes)));
        slot.put(std::move(*converted));
        bytes = std::move(slot.take()->bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame_bytes));
}
BENCHMARK(BM_ConvertIntoSlot1080p)->UseRealTime();

// The whole hand-over: a frame sent on a capturer's channel until it waits converted in the slot
// of a running capture thread.
void BM_CaptureThreadToSlot1080p(benchmark::State& state) {
    base::out::CaptureLines quiet;
    auto scripted = std::make_shared<vidra::scripted::ScriptedCapturer>(vidra::scripted::make_capturer({}));
    auto slot = std::make_shared<skydeck::screens::FrameSlot>();
    auto stop_flag = std::make_shared<skydeck::screens::StopFlag>(false);
    skydeck::screens::CaptureBackend backend;
    backend.list_targets = [] { return std::vector<vidra::CaptureTarget>{}; };
    backend.build_capturer =
        [scripted](const vidra::CaptureOptions&) -> base::Result<vidra::Capturer, vidra::CaptureError> {
        return std::move(scripted->capturer);
    };
    records::RenderingWindow window;
    std::thread worker(
        [&] { skydeck::screens::run_capture_worker(window, "bench", slot, stop_flag, backend); });

    std::vector<std::uint8_t> bytes(frame_bytes, 7);
    for (auto _ : state) {
        if (!scripted->frames.send(vidra::CaptureFrame(captured(std::move(bytes))))) {
            state.SkipWithError("the capture thread has gone");
            break;
        }
        std::optional<skydeck::screens::ConvertedFrame> frame;
        while (!(frame = slot->take())) std::this_thread::yield();
        bytes = std::move(frame->bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame_bytes));
    stop_flag->store(true);
    worker.join();
}
BENCHMARK(BM_CaptureThreadToSlot1080p)->UseRealTime();

}  // namespace
