#include <signal.h>

#include <atomic>

#include "base/stop_signals.hpp"
#include "skydeck/main/stop_signals.hpp"

namespace skydeck {

namespace {

std::atomic<int> g_stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch a lock-free atomic");

extern "C" void on_stop_signal(int signal) {
    int none = 0;
    g_stop_signal.compare_exchange_strong(none, signal);
}

}  // namespace

void install_stop_signals() {
    base::handle_stop_signals(on_stop_signal);
}

std::optional<int> stop_signal() {
    const int signal = g_stop_signal.load();
    if (signal == 0) return std::nullopt;
    return signal;
}

}  // namespace skydeck
