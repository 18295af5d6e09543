// Reading and writing a display-setups file of 100 layouts of 4 screens, with jsonio (into and
// from the records) and with nlohmann-json (into and from its document tree only, which is
// less work than records) on the same text.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "common_qov/data/ar_space_display_setup.hpp"
#include "jsonio/jsonio.hpp"

namespace {

using namespace common_qov;
using namespace records;

ArSpaceDisplaySetup make_setups() {
    ArSpaceDisplaySetup setup;
    for (int layout = 0; layout < 100; ++layout) {
        auto& screens = setup.setups["Layout " + std::to_string(layout)];
        for (int i = 0; i < 4; ++i) {
            ArDisplaySetupState s;
            float f = static_cast<float>(layout * 4 + i);
            s.transform.translation = {f * 1.7f - 3.1f, 0.25f * f, -5.0f - 0.01f * f};
            s.transform.rotation = {0.0f, 0.38268343f, 0.0f, 0.9238795f};
            s.transform.scale = {1.0f, 1.0f, 1.0f};
            s.rendering_window.id = static_cast<std::uint32_t>(65537 + i);
            s.rendering_window.name = "\\\\.\\DISPLAY" + std::to_string(i + 1);
            s.rendering_window.friendly_name = "Monitor " + std::to_string(i + 1);
            s.rendering_window.x = -1920 + 1920 * i;
            s.rendering_window.width = 1920;
            s.rendering_window.height = 1080;
            s.rendering_window.scale_factor = 1.25;
            s.rendering_window.window_type = records::RenderingWindowType::display(0, 59.94f, i == 0);
            s.curvature = 0.1f * static_cast<float>(i);
            screens.push_back(s);
        }
    }
    return setup;
}

const std::string& text() {
    static const std::string t = jsonio::to_json_pretty(make_setups());
    return t;
}

void BM_JsonioRead(benchmark::State& state) {
    for (auto _ : state) {
        auto setup = jsonio::from_json<ArSpaceDisplaySetup>(text());
        benchmark::DoNotOptimize(setup);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text().size()));
}

void BM_NlohmannRead(benchmark::State& state) {
    for (auto _ : state) {
        auto doc = nlohmann::json::parse(text());
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text().size()));
}

void BM_JsonioWrite(benchmark::State& state) {
    auto setup = *jsonio::from_json<ArSpaceDisplaySetup>(text());
    for (auto _ : state) {
        auto out = jsonio::to_json_pretty(setup);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text().size()));
}

void BM_NlohmannWrite(benchmark::State& state) {
    auto doc = nlohmann::json::parse(text());
    for (auto _ : state) {
        auto out = doc.dump(2);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text().size()));
}

BENCHMARK(BM_JsonioRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NlohmannRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JsonioWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NlohmannWrite)->Unit(benchmark::kMicrosecond);

}  // namespace
