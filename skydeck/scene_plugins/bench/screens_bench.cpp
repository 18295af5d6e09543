// One engine frame of the texture update with a new 1920 x 1080 frame waiting for each screen:
// the frame becomes the image's pixels without a copy, so what is left is handing the buffer
// over and freeing the image's previous pixels (compare the memcpy of skydeck_capture_worker_bench).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "base/out.hpp"
#include "engine/engine.hpp"
#include "skydeck/scene_plugins/screens/video_renderer.hpp"

namespace {

using namespace skydeck;

constexpr std::uint32_t width = 1920;
constexpr std::uint32_t height = 1080;
constexpr std::size_t frame_bytes = std::size_t{width} * height * 4;

void BM_UpdateVideoTexture1080p(benchmark::State& state) {
    base::out::CaptureLines quiet;
    engine::App app;
    app.init_resource<engine::Assets<engine::Image>>();
    app.add_systems(engine::Update, screens::update_video_texture);
    std::vector<std::shared_ptr<screens::FrameSlot>> slots;
    auto& images = app.world().resource<engine::Assets<engine::Image>>();
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        auto image = images.add(engine::Image::filled(width, height, {0x80, 0x80, 0x80, 0xFF}));
        screens::VideoRenderer renderer{
            image, std::make_shared<screens::FrameSlot>(), std::make_shared<screens::StopFlag>(false), {}};
        slots.push_back(renderer.frame_slot);
        app.world().spawn(renderer, data::VideoRendererInfo{});
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& slot : slots) slot->put({std::vector<std::uint8_t>(frame_bytes, 7), width, height});
        state.ResumeTiming();
        app.update();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UpdateVideoTexture1080p)->Arg(1)->Arg(4)->UseRealTime();

}  // namespace
