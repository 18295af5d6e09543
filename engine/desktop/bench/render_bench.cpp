// Frame time of the Vulkan renderer under Xvfb at 1920×1080 on lavapipe: a bare clear and
// present against four screens showing 1920×1080 desktops as a capture lends them (B, G, R, X
// rows in the capture's own buffers, with their changed rows marked): every row new every
// frame, a still desktop, a tenth of the rows new; and a 2×2 grid that fills the view. The CPU
// column is the whole process's (lavapipe's threads and the row pool's included).
// Compare within one run, interleaved:
//   engine_render_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include "engine/default_plugins.hpp"
#include "engine/mesh.hpp"
#include "engine/vulkan_renderer.hpp"

#include "testsupport/temp_env.hpp"
#include "testsupport/x_server.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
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
        testsupport::XServer::Options x;
        x.heap_request_buffers = true;  // as a desktop's server with more than this one client
        server = std::make_unique<testsupport::XServer>(x);
        if (!server->ok()) return;
        VulkanOptions options;
        options.vsync = false;
        // Timers within each frame, for looking into one case at a time.
        if (const char* trace = std::getenv("SKYDECK_FRAME_TRACE")) options.frame_trace = trace;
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
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareClearAndPresent)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// A desktop's pixels as a capture holds them: B, G, R, X rows of its own.
struct Desktop {
    std::shared_ptr<std::vector<std::uint8_t>> rows;
    explicit Desktop(int seed)
        : rows(std::make_shared<std::vector<std::uint8_t>>(std::size_t{kWidth} * kHeight * 4)) {
        for (std::size_t i = 0; i < rows->size(); ++i)
            (*rows)[i] = static_cast<std::uint8_t>(i * static_cast<std::size_t>(seed));
    }
    LentPixels lent() const {
        return {std::shared_ptr<const std::uint8_t>(rows, rows->data()), std::size_t{kWidth} * 4};
    }
};

enum class Change { EveryRow, Nothing, TenthOfRows };
enum class Layout { BenchGeometry, GridFillingTheView };

void screens(benchmark::State& state, Change change, Layout layout) {
    Bench& b = bench();
    if (!b.app) {
        state.SkipWithError("no display or no Vulkan");
        return;
    }
    World& world = b.app->world();
    auto& images = world.init_resource<Assets<Image>>();
    auto& meshes = world.init_resource<Assets<Mesh>>();
    // The bench's four screens a quarter of the view each; the grid's four quadrants of it.
    const float visible_height = 2.0f * 4.0f * std::tan(0.785398163f / 2.0f);
    const float visible_width = visible_height * static_cast<float>(kWidth) / static_cast<float>(kHeight);
    const glm::vec2 size = layout == Layout::BenchGeometry
                               ? glm::vec2(1.6f, 0.9f)
                               : glm::vec2(visible_width / 2.0f, visible_height / 2.0f);
    const glm::vec2 offset = layout == Layout::BenchGeometry ? glm::vec2(0.85f, 0.5f) : size / 2.0f;
    Handle<Mesh> quad = meshes.add(Mesh::rectangle(size.x, size.y));
    const Desktop desktops[2] = {Desktop(3), Desktop(5)};
    std::vector<Handle<Image>> textures;
    std::vector<Entity> entities;
    for (int i = 0; i < 4; ++i) {
        Image image;
        image.fit_to_view = true;
        image.lend(kWidth, kHeight, desktops[0].lent());
        textures.push_back(images.add(std::move(image)));
        const float x = i % 2 == 0 ? -offset.x : offset.x, y = i < 2 ? offset.y : -offset.y;
        entities.push_back(
            world.spawn(Mesh3d{quad}, UnlitTexturedMaterial{textures.back()}, Transform::from_xyz(x, y, 0)));
    }
    for (int i = 0; i < 3; ++i) b.app->update();  // textures made at the size they are seen

    std::uint64_t n = 0;
    std::size_t rows = 0;
    constexpr std::uint32_t kTenth = kHeight / 10;
    for (auto _ : state) {
        ++n;
        auto* store = world.get_resource<Assets<Image>>();
        for (Handle<Image> h : textures) switch (change) {
                case Change::EveryRow:
                    store->at(h).lend(kWidth, kHeight, desktops[n % 2].lent());
                    break;
                case Change::TenthOfRows: {
                    const std::uint32_t first = static_cast<std::uint32_t>((n * 7 % 10) * kTenth);
                    store->at(h).lend(kWidth, kHeight, desktops[0].lent(), RowRange{first, first + kTenth});
                    break;
                }
                case Change::Nothing:
                    break;
            }
        b.app->update();
        rows += b.backends->renderer->texture_rows_written();
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["rows_per_frame"] =
        benchmark::Counter(static_cast<double>(rows) / static_cast<double>(std::max<std::uint64_t>(n, 1)));
    if (auto s = b.backends->renderer->texture_size(textures.front())) state.counters["texture_width"] = s->x;
    for (Entity e : entities) world.despawn(e);
    for (Handle<Image> h : textures) images.remove(h);
    meshes.remove(quad);
    b.app->update();
}

void BM_FourScreensEveryRowNew(benchmark::State& state) {
    screens(state, Change::EveryRow, Layout::BenchGeometry);
}
BENCHMARK(BM_FourScreensEveryRowNew)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_FourScreensStillDesktop(benchmark::State& state) {
    screens(state, Change::Nothing, Layout::BenchGeometry);
}
BENCHMARK(BM_FourScreensStillDesktop)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_FourScreensTenthOfRowsNew(benchmark::State& state) {
    screens(state, Change::TenthOfRows, Layout::BenchGeometry);
}
BENCHMARK(BM_FourScreensTenthOfRowsNew)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_GridFillingTheViewEveryRowNew(benchmark::State& state) {
    screens(state, Change::EveryRow, Layout::GridFillingTheView);
}
BENCHMARK(BM_GridFillingTheViewEveryRowNew)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
