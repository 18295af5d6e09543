#include <windows.h>

#include <atomic>

#include "skydeck/main/stop_signals.hpp"

namespace skydeck {

namespace {

std::atomic<int> g_stop_signal{0};

BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    int none = 0;
    g_stop_signal.compare_exchange_strong(none, static_cast<int>(event) + 1);
    // A closed console's process is ended as soon as its handler returns: this one holds until
    // main has stopped the renderer in order and ended the process itself (or the system's own
    // time-out ends it first).
    if (event == CTRL_CLOSE_EVENT)
        for (;;) Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void install_stop_signals() {
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

std::optional<int> stop_signal() {
    const int signal = g_stop_signal.load();
    if (signal == 0) return std::nullopt;
    return signal;
}

}  // namespace skydeck
