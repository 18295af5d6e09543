// One 1920 x 1080 monitor frame: grabbed with XShm from a private Xvfb, against a plain copy of
// the same bytes; a grab of a monitor that did not change; and the pixel loops. Every case runs
// untimed rounds first: the shared segment's set-up and the first touches of a fresh server's
// and of fresh buffers' pages are not what a running capture pays.
// Compare within one run, interleaved:
//   vidra_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "pixels.hpp"
#include "testsupport/x_server.hpp"
#include "vidra/vidra.hpp"
#include "x11_grabber.hpp"

namespace {

constexpr std::size_t width = 1920;
constexpr std::size_t height = 1080;
constexpr std::size_t frame_bytes = width * height * 4;
constexpr int warm_rounds = 20;

template <class Round>
void warm_up(Round&& round) {
    for (int i = 0; i < warm_rounds; ++i) round();
}

void BM_Memcpy1080p(benchmark::State& state) {
    std::vector<std::uint8_t> src(frame_bytes, 7);
    std::vector<std::uint8_t> dst(frame_bytes);
    auto round = [&] {
        std::memcpy(dst.data(), src.data(), frame_bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    };
    warm_up(round);
    for (auto _ : state) round();
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame_bytes));
}
BENCHMARK(BM_Memcpy1080p)->UseRealTime();

void BM_ConvertBgrx1080p(benchmark::State& state) {
    std::vector<std::uint8_t> src(frame_bytes, 7);
    std::vector<std::uint8_t> dst(frame_bytes);
    auto round = [&] {
        vidra::detail::convert_bgrx(src.data(), width * 4, width, height, dst.data(), width * 4,
                                    vidra::detail::PixelOrder::RGBA);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    };
    warm_up(round);
    for (auto _ : state) round();
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame_bytes));
}
BENCHMARK(BM_ConvertBgrx1080p)->UseRealTime();

// The consumer's turn of R, G, B, A frames into B, G, R, A.
void BM_SwapRedBlue1080p(benchmark::State& state) {
    std::vector<std::uint8_t> src(frame_bytes, 7);
    std::vector<std::uint8_t> dst(frame_bytes);
    auto round = [&] {
        vidra::swap_red_blue(src.data(), dst.data(), width * height);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    };
    warm_up(round);
    for (auto _ : state) round();
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame_bytes));
}
BENCHMARK(BM_SwapRedBlue1080p)->UseRealTime();

// The real grab of a 1080p monitor whose every row changed since the last one: the server's
// copy into the shared buffer a frame lends, nothing more. The drawing that changes the screen
// is not timed.
void BM_GrabMonitor1080pEveryRowChanged(benchmark::State& state) {
    const testsupport::XServer xvfb;  // 1920 x 1080
    Display* display = XOpenDisplay(xvfb.display().c_str());
    const auto monitor = vidra::list_targets().front();
    const vidra::CaptureArea area{0, 0, width, height};
    vidra::detail::X11Grabber grabber(monitor, area, {width, height}, vidra::detail::PixelOrder::RGBA, false,
                                      true);
    if (display == nullptr || !grabber.open().empty()) {
        state.SkipWithError("cannot open the display");
        return;
    }
    const Window root = DefaultRootWindow(display);
    GC gc = XCreateGC(display, root, 0, nullptr);
    XSetSubwindowMode(display, gc, IncludeInferiors);
    unsigned long colour = 0;
    auto repaint = [&] {
        colour ^= 0x00ff8040ul;
        XSetForeground(display, gc, colour);
        XFillRectangle(display, root, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(display, False);
    };
    auto grab_whole = [&] {
        vidra::VideoFrame frame;
        const bool whole =
            grabber.grab(frame) == vidra::detail::Grab::Frame && grabber.counts().rows_read == height;
        benchmark::DoNotOptimize(frame);
        return whole;
    };
    warm_up([&] {
        repaint();
        grab_whole();
    });
    for (auto _ : state) {
        state.PauseTiming();
        repaint();
        state.ResumeTiming();
        if (!grab_whole()) {
            state.SkipWithError("no whole frame");
            break;
        }
    }
    XFreeGC(display, gc);
    XCloseDisplay(display);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame_bytes));
}
BENCHMARK(BM_GrabMonitor1080pEveryRowChanged)->UseRealTime()->Unit(benchmark::kMillisecond);

// A monitor on which nothing changed: no row read, no frame. With the pointer drawn, where it
// is is asked of the server each time.
void grab_unchanged(benchmark::State& state, bool pointer) {
    const testsupport::XServer xvfb;  // 1920 x 1080
    const auto monitor = vidra::list_targets().front();
    const vidra::CaptureArea area{0, 0, width, height};
    vidra::detail::X11Grabber grabber(monitor, area, {width, height}, vidra::detail::PixelOrder::RGBA,
                                      pointer, true);
    vidra::VideoFrame first;
    if (!grabber.open().empty() || grabber.grab(first) != vidra::detail::Grab::Frame) {
        state.SkipWithError("cannot open the display");
        return;
    }
    auto grab_nothing = [&] {
        vidra::VideoFrame frame;
        return grabber.grab(frame) == vidra::detail::Grab::Skip;
    };
    warm_up(grab_nothing);
    for (auto _ : state)
        if (!grab_nothing()) {
            state.SkipWithError("a frame though nothing changed");
            break;
        }
}
void BM_GrabMonitor1080pUnchanged(benchmark::State& state) {
    grab_unchanged(state, false);
}
BENCHMARK(BM_GrabMonitor1080pUnchanged)->UseRealTime()->Unit(benchmark::kMicrosecond);
void BM_GrabMonitor1080pUnchangedWithPointer(benchmark::State& state) {
    grab_unchanged(state, true);
}
BENCHMARK(BM_GrabMonitor1080pUnchangedWithPointer)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
