// The UTF-8 check on the texts it meets: JSON and names (mostly ASCII), accented and CJK text,
// and the repair of a text with bad bytes in it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "jsonio/utf8.hpp"

namespace {

std::string text_of(int kind) {
    const char* piece = kind == 0   ? "{\"name\": \"Desk 2\", \"x\": 1920} "
                        : kind == 1 ? "Grüße, 世界, café "
                        : kind == 2 ? "日本語のテキスト😀"
                                    : "name\xFF\xC3(";
    std::string text;
    while (text.size() < std::size_t{64} * 1024) text += piece;
    return text;
}

void check(benchmark::State& state) {
    const std::string text = text_of(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(jsonio::is_utf8(text));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(check)->ArgName("ascii|accented|cjk")->DenseRange(0, 2);

void repair(benchmark::State& state) {
    const std::string text = text_of(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(jsonio::valid_utf8(text));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(repair)->ArgName("ascii|accented|cjk|bad")->DenseRange(0, 3);

}  // namespace
