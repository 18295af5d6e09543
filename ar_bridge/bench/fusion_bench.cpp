// From a driver event entering the fusion to its UpdateImu being taken by the scene side.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>

#include "ar_bridge/fusion_data.hpp"

namespace {

// One calibration folder for the run, removed at exit.
struct BenchFolder {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("ar_bridge_bench_" + std::to_string(std::random_device{}()));
    BenchFolder() { std::filesystem::create_directories(path); }
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const std::filesystem::path& bench_folder() {
    static const BenchFolder folder;
    return folder.path;
}

ar_bridge::FusionData make_fusion(base::Sender<ar_bridge::FusionEvent> tx, std::optional<float> pitch) {
    auto fusion = ar_bridge::FusionData::create("Bench Glasses", pitch, std::move(tx), bench_folder());
    if (!fusion) std::abort();
    return std::move(*fusion);
}

// One thread: the event enters, the update is taken at once.
void BM_ImuToUpdate(benchmark::State& state) {
    auto [tx, rx] = base::bounded<ar_bridge::FusionEvent>(64);
    auto fusion = make_fusion(std::move(tx), state.range(0) ? std::optional<float>(-35.0F) : std::nullopt);
    std::uint64_t t = 0;
    fusion.handle_event(optra::Imu{t, {0, 9.8F, 0}, {0.01F, 0.02F, 0.03F}});
    for (auto _ : state) {
        t += 1000;
        fusion.handle_event(optra::Imu{t, {0, 9.8F, 0}, {0.01F, 0.02F, 0.03F}});
        auto update = rx.try_recv();
        benchmark::DoNotOptimize(update);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ImuToUpdate)->Arg(0)->Arg(1);

void BM_QuaternionToUpdate(benchmark::State& state) {
    auto [tx, rx] = base::bounded<ar_bridge::FusionEvent>(64);
    auto fusion = make_fusion(std::move(tx), -8.5F);
    for (auto _ : state) {
        fusion.handle_event(optra::Quaternion{0.9F, 0.1F, 0.2F, 0.3F});
        auto update = rx.try_recv();
        benchmark::DoNotOptimize(update);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QuaternionToUpdate);

// Two threads, as in the product: the worker sends, the scene side waits for each update
// before the next event enters, so each iteration is one event's full crossing.
void BM_ImuToUpdateAcrossThreads(benchmark::State& state) {
    auto [tx, rx] = base::bounded<ar_bridge::FusionEvent>(64);
    auto [go_tx, go_rx] = base::bounded<std::uint64_t>(1);
    std::thread worker([tx = std::move(tx), go_rx = std::move(go_rx)]() mutable {
        auto fusion = make_fusion(std::move(tx), std::nullopt);
        fusion.handle_event(optra::Imu{0, {0, 9.8F, 0}, {0.01F, 0.02F, 0.03F}});
        while (auto t = go_rx.recv())
            fusion.handle_event(optra::Imu{*t, {0, 9.8F, 0}, {0.01F, 0.02F, 0.03F}});
    });
    std::uint64_t t = 0;
    for (auto _ : state) {
        t += 1000;
        (void)go_tx.send(t);
        auto update = rx.recv();
        benchmark::DoNotOptimize(update);
    }
    { auto done = std::move(go_tx); }
    worker.join();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ImuToUpdateAcrossThreads)->UseRealTime();

}  // namespace
