#include <signal.h>

#include <atomic>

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
    // Held back until the handler is in place, then let through: one that came earlier (kept
    // pending by a mask this process started with, too) is taken by the handler, never by the
    // default action.
    sigset_t stops;
    sigemptyset(&stops);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stops, signal);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // One ignored when the program started stays ignored (nohup, a background job of a
        // script): whoever started it asked for that.
        struct sigaction inherited {};
        if (sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
    pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
}

std::optional<int> stop_signal() {
    const int signal = g_stop_signal.load();
    if (signal == 0) return std::nullopt;
    return signal;
}

}  // namespace skydeck
