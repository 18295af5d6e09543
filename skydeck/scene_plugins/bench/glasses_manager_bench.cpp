// From a driver event entering the glasses bridge's worker to the cameras' rotation being set by
// the scene, with the engine's default fixed rate (500 Hz) and one fixed step a frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "ar_bridge/fusion_data.hpp"
#include "common_qov/persistent_init.hpp"
#include "skydeck/scene_plugins/glasses/glasses_manager.hpp"

namespace {

using namespace skydeck;

struct BenchFolder {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("glasses_manager_bench_" + std::to_string(std::random_device{}()));
    BenchFolder() { std::filesystem::create_directories(path); }
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// Each iteration: one IMU sample enters the worker's fusion on its own thread, then frames run
// back to back (a manual clock: one fixed step each) until the camera has turned. The time is
// the whole crossing; well under the 2 ms fixed period means the step after a sample applies it.
void BM_DriverEventToCameraRotation(benchmark::State& state) {
    BenchFolder folder;
    auto [event_tx, event_rx] = base::bounded<glasses::FusionEvent>(ar_bridge::kEventCapacity);
    auto [command_tx, command_rx] = base::bounded<glasses::FusionCommand>(ar_bridge::kCommandCapacity);
    auto [go_tx, go_rx] = base::bounded<std::uint64_t>(1);
    std::thread worker([tx = std::move(event_tx), go_rx = std::move(go_rx), path = folder.path]() mutable {
        auto fusion = ar_bridge::FusionData::create("Bench Glasses", std::nullopt, std::move(tx), path);
        if (!fusion) std::abort();
        fusion->handle_event(
            optra::Imu{0, {0, 9.8F, 0}, {0.5F, 1.0F, 0.25F}});  // the first sample only sets the clock
        while (auto t = go_rx.recv()) fusion->handle_event(optra::Imu{*t, {0, 9.8F, 0}, {0.5F, 1.0F, 0.25F}});
    });

    engine::App app;
    app.insert_resource(engine::ManualClock{std::chrono::milliseconds(2), {}});
    app.insert_resource(glasses::ArBridge::from_channels(std::move(command_tx), std::move(event_rx)));
    data::GlassState defaults;
    defaults.name = "bench_glasses";
    app.insert_resource(common_qov::init_persistent_at(
        "glasses_state_bench_glasses", folder.path / "glasses_state_bench_glasses.json", defaults));
    app.add_plugins(glasses::GlassesManagerPlugin{});
    engine::Entity camera = app.world().spawn(engine::Camera{}, engine::Transform{});
    app.run_frames(2);

    std::uint64_t t = 0;
    for (auto _ : state) {
        const glm::quat before = app.world().component<engine::Transform>(camera).rotation;
        t += 1000;
        (void)go_tx.send(t);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        do {
            app.update();
        } while (app.world().component<engine::Transform>(camera).rotation == before &&
                 std::chrono::steady_clock::now() < give_up);
        if (app.world().component<engine::Transform>(camera).rotation == before) {
            state.SkipWithError("the camera never turned");
            break;
        }
    }
    { auto done = std::move(go_tx); }
    worker.join();
}
BENCHMARK(BM_DriverEventToCameraRotation)->UseRealTime();

// The scene side alone: one orientation waiting in the bridge's queue, taken and applied to
// four cameras in one fixed step.
void BM_FixedStepAppliesOrientation(benchmark::State& state) {
    BenchFolder folder;
    auto [event_tx, event_rx] = base::bounded<glasses::FusionEvent>(ar_bridge::kEventCapacity);
    auto [command_tx, command_rx] = base::bounded<glasses::FusionCommand>(ar_bridge::kCommandCapacity);
    engine::App app;
    app.insert_resource(engine::ManualClock{std::chrono::milliseconds(2), {}});
    app.insert_resource(glasses::ArBridge::from_channels(std::move(command_tx), std::move(event_rx)));
    app.insert_resource(common_qov::init_persistent_at(
        "glasses_state_bench", folder.path / "glasses_state_bench.json", data::GlassState{}));
    app.add_plugins(glasses::GlassesManagerPlugin{});
    for (int i = 0; i < 4; ++i) app.world().spawn(engine::Camera{}, engine::Transform{});
    app.run_frames(2);
    float angle = 0.0f;
    for (auto _ : state) {
        angle += 0.001f;
        (void)event_tx.try_send(ar_bridge::UpdateImu{ar_bridge::quat_y(angle)});
        app.update();
    }
}
BENCHMARK(BM_FixedStepAppliesOrientation);

}  // namespace
