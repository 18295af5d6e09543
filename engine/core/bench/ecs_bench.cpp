// One frame of 100 systems over 10,000 entities with three components, and the scheduler's
// own cost per system run (systems that do nothing but receive their parameters).
#include "engine/ecs.hpp"

#include <benchmark/benchmark.h>

using namespace engine;

namespace {

struct Position {
    float x = 0, y = 0, z = 0;
};
struct Velocity {
    float x = 1, y = 2, z = 3;
};
struct Mass {
    float m = 0.5f;
};
struct Counter {
    std::uint64_t n = 0;
};

constexpr int kSystems = 100;
constexpr int kEntities = 10'000;

void integrate(Query<Position&, const Velocity&, const Mass&> q) {
    for (auto [p, v, m] : q) {
        p.x += v.x * m.m;
        p.y += v.y * m.m;
        p.z += v.z * m.m;
    }
}

void empty_system() {}
void resource_system(ResMut<Counter> c) {
    ++c->n;
}
void typical_params(Res<Time> time, Query<Position&, const Velocity&, With<Counter>> q, Commands commands,
                    Local<int> local) {
    benchmark::DoNotOptimize(time->delta());
    benchmark::DoNotOptimize(q.is_empty());
    (void)commands;
    ++*local;
}

void BM_Frame100SystemsOver10kEntities(benchmark::State& state) {
    App app;
    app.insert_resource(ManualClock{});
    for (int i = 0; i < kEntities; ++i) app.world().spawn(Position{}, Velocity{}, Mass{});
    for (int i = 0; i < kSystems; ++i) app.add_systems(Update, integrate);
    app.update();
    for (auto _ : state) app.update();
    const double items = static_cast<double>(kSystems) * kEntities;
    state.counters["entities_per_s"] =
        benchmark::Counter(items, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ns_per_entity"] = benchmark::Counter(
        items, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Frame100SystemsOver10kEntities)->Unit(benchmark::kMillisecond);

template <auto System>
void BM_SchedulerOverhead(benchmark::State& state) {
    App app;
    app.insert_resource(ManualClock{}).insert_resource(Counter{});
    for (int i = 0; i < kSystems; ++i) app.add_systems(Update, System);
    app.update();
    for (auto _ : state) app.run_schedule(Update);
    state.counters["ns_per_system_run"] = benchmark::Counter(
        kSystems, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SchedulerOverhead<empty_system>)->Name("BM_SchedulerOverhead/no_params");
BENCHMARK(BM_SchedulerOverhead<resource_system>)->Name("BM_SchedulerOverhead/res_mut");
BENCHMARK(BM_SchedulerOverhead<typical_params>)->Name("BM_SchedulerOverhead/res_query_commands_local");

// A whole empty frame: the fixed loop (about 8 steps at 60 Hz) and twelve schedules.
void BM_EmptyFrame(benchmark::State& state) {
    App app;
    app.insert_resource(ManualClock{});
    for (int i = 0; i < kEntities; ++i) app.world().spawn(Position{}, Velocity{}, Mass{});
    app.update();
    for (auto _ : state) app.update();
}
BENCHMARK(BM_EmptyFrame);

}  // namespace
