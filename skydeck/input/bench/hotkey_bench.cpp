// The work the hook callback does while the whole desktop's input waits for it: converting one
// event and queueing it for the frame loop.
#include <benchmark/benchmark.h>

#include <chrono>

#include "skydeck/input/hotkey.hpp"

namespace {

using namespace skydeck::input;

void BM_ForwardKeyPress(benchmark::State& state) {
    auto [sender, receiver] = base::unbounded<HookInput>();
    const tapix::HookEvent event{tapix::KeyPress{tapix::NamedKey::KeyE}, std::chrono::system_clock::now(), 26,
                                 0x12, 0};
    std::size_t queued = 0;
    for (auto _ : state) {
        forward_hook_event(event, sender);
        // Drain now and then, as the frame loop does, so the queue stays small.
        if (++queued == 1024) {
            state.PauseTiming();
            while (receiver.try_recv()) {
            }
            queued = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_ForwardKeyPress);

void BM_ForwardMouseMove(benchmark::State& state) {
    auto [sender, receiver] = base::unbounded<HookInput>();
    const tapix::HookEvent event{tapix::MouseMove{100, 200}, std::chrono::system_clock::now(), 0, 0, 0};
    for (auto _ : state) forward_hook_event(event, sender);
}
BENCHMARK(BM_ForwardMouseMove);

}  // namespace
