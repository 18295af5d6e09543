// One 1920 x 1080 monitor frame: grabbed with XShm from a private Xvfb and converted, against a
// plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "testsupport/x_server.hpp"
#include "pixels.hpp"
#include "vidra/vidra.hpp"
#include "x11_grabber.hpp"

namespace {

constexpr std::size_t width = 1920;
constexpr std::size_t height = 1080;
constexpr std::size_t frame_bytes = width * height * 4;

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

void BM_ConvertBgrx1080p(benchmark::State& state) {
    std::vector<std::uint8_t> src(frame_bytes, 7);
    std::vector<std::uint8_t> dst(frame_bytes);
    for (auto _ : state) {
        vidra::detail::convert_bgrx(src.data(), width * 4, width, height, dst.data(), width * 4,
                                    vidra::detail::PixelOrder::RGBA);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame_bytes));
}
BENCHMARK(BM_ConvertBgrx1080p)->UseRealTime();

// The consumer's turn of R, G, B, A frames into B, G, R, A.
void BM_SwapRedBlue1080p(benchmark::State& state) {
    std::vector<std::uint8_t> src(frame_bytes, 7);
    std::vector<std::uint8_t> dst(frame_bytes);
    for (auto _ : state) {
        vidra::swap_red_blue(src.data(), dst.data(), width * height);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame_bytes));
}
BENCHMARK(BM_SwapRedBlue1080p)->UseRealTime();

void BM_GrabMonitor1080p(benchmark::State& state) {
    const testsupport::XServer xvfb;
    const auto monitor = vidra::list_targets().front();
    const vidra::CaptureArea area{0, 0, width, height};
    vidra::detail::X11Grabber grabber(monitor, area, {width, height}, vidra::detail::PixelOrder::RGBA);
    if (!grabber.open().empty()) {
        state.SkipWithError("cannot open the display");
        return;
    }
    for (auto _ : state) {
        vidra::BGRAFrame frame;
        if (grabber.grab(frame) != vidra::detail::Grab::Frame) {
            state.SkipWithError("no frame");
            break;
        }
        benchmark::DoNotOptimize(frame.data.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame_bytes));
}
BENCHMARK(BM_GrabMonitor1080p)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
