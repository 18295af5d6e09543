// A screen texture's rows from a 1920×1080 capture (B, G, R, X), one thread: copied at full
// size, and box-filtered to a half and to a quarter. Bytes per second are the source's.
#include "engine/detail/pixel_rows.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {
using namespace engine;

void BM_ScreenRows(benchmark::State& state) {
    constexpr std::uint32_t kWidth = 1920, kHeight = 1080;
    const auto shift = static_cast<unsigned>(state.range(0));
    std::vector<std::uint8_t> source(std::size_t{kWidth} * kHeight * 4);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 7);
    const detail::PixelSource s{source.data(), std::size_t{kWidth} * 4, PixelLayout::Bgrx, kWidth, kHeight};
    const std::uint32_t width = detail::reduced_size(kWidth, shift),
                        height = detail::reduced_size(kHeight, shift);
    std::vector<std::uint8_t> texture(std::size_t{width} * height * 4);
    for (auto _ : state) {
        detail::reduce_rows(s, shift, texture.data(), std::size_t{width} * 4, 0, height);
        benchmark::DoNotOptimize(texture.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_ScreenRows)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
