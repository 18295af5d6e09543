// Frame time of the Vulkan renderer under Xvfb at 1920×1080 on lavapipe: a bare clear and
// present against four screens whose 1920×1080 textures change every frame.
#include <engine/default_plugins.hpp>
#include <engine/mesh.hpp>
#include <engine/vulkan_renderer.hpp>

#include <testsupport/temp_env.hpp>
#include <testsupport/x_server.hpp>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
using namespace engine;

constexpr std::uint32_t kWidth = 1920, kHeight = 1080;

struct Bench {
    testsupport::TempEnv env;
    std::unique_ptr<testsupport::XServer> server;
    std::optional<DesktopBackends> backends;
    std::unique_ptr<App> app;

    Bench() {
        ::setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
        server = std::make_unique<testsupport::XServer>();
        if (!server->ok()) return;
        VulkanOptions options;
        options.vsync = false;
        auto created = DesktopBackends::create(options);
        if (!created) return;
        backends = std::move(*created);
        Window window;
        window.title = "bench";
        window.decorations = false;
        window.position = WindowPosition::at_physical({0, 0});
        window.resolution.set_physical(kWidth, kHeight);
        app = std::make_unique<App>();
        DefaultPlugins plugins;
        plugins.log.level = base::log::Level::Error;
        plugins.window = backends->window_plugin(window);
        plugins.render = backends->render_plugin();
        app->add_plugins(plugins, *backends);
        app->world().spawn(Camera{}, Camera3d{}, PerspectiveProjection{},
                           Transform::from_xyz(0, 0, 4).looking_at({0, 0, 0}));
        backends->renderer->wait_for_pipelines();
        for (int i = 0; i < 5; ++i) app->update();
    }
};

Bench& bench() {
    static Bench b;
    return b;
}

void BM_BareClearAndPresent(benchmark::State& state) {
    Bench& b = bench();
    if (!b.app) {
        state.SkipWithError("no display or no Vulkan");
        return;
    }
    for (auto _ : state) b.app->update();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareClearAndPresent)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void four_screens(benchmark::State& state, bool change) {
    Bench& b = bench();
    if (!b.app) {
        state.SkipWithError("no display or no Vulkan");
        return;
    }
    World& world = b.app->world();
    auto& images = world.init_resource<Assets<Image>>();
    auto& meshes = world.init_resource<Assets<Mesh>>();
    Handle<Mesh> quad = meshes.add(Mesh::rectangle(1.6f, 0.9f));
    std::vector<Handle<Image>> textures;
    std::vector<Entity> screens;
    for (int i = 0; i < 4; ++i) {
        textures.push_back(images.add(Image::filled(kWidth, kHeight, {0, 0, 0, 255})));
        float x = (i % 2 == 0 ? -0.85f : 0.85f), y = (i < 2 ? 0.5f : -0.5f);
        screens.push_back(world.spawn(Mesh3d{quad}, UnlitTexturedMaterial{textures.back()}, Transform::from_xyz(x, y, 0)));
    }
    // CPU frames handed over as a capture delivers them (filled elsewhere; the swap hands the
    // previous buffer back); every frame each screen's texture is new and is uploaded.
    std::vector<std::uint8_t> frames[2];
    for (int f = 0; f < 2; ++f) {
        frames[f].resize(std::size_t{kWidth} * kHeight * 4);
        for (std::size_t i = 0; i < frames[f].size(); ++i) frames[f][i] = static_cast<std::uint8_t>(i * static_cast<std::size_t>(f + 3));
    }
    std::uint64_t n = 0;
    for (auto _ : state) {
        auto* store = world.get_resource<Assets<Image>>();
        if (change)
            for (Handle<Image> h : textures) store->at(h).swap_pixels(kWidth, kHeight, frames[n % 2]);
        ++n;
        b.app->update();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    for (Entity e : screens) world.despawn(e);
}
void BM_FourScreensWith1080pFramesEachFrame(benchmark::State& state) { four_screens(state, true); }
BENCHMARK(BM_FourScreensWith1080pFramesEachFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The same screens with textures that stay: what drawing them costs without the uploads.
void BM_FourScreensStill(benchmark::State& state) { four_screens(state, false); }
BENCHMARK(BM_FourScreensStill)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace
