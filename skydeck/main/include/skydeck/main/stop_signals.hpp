#pragma once
// A request from outside to stop (SIGTERM, SIGINT, SIGHUP; on Windows the console's Ctrl+C,
// Ctrl+Break and its closing) ends the renderer as the UI app's Exit and a window close do: the
// frame loop ends after the frame that sees it and the program goes on to its normal end, status
// 0. A signal the program was started with ignored stays ignored.
#include <optional>

#include "engine/app.hpp"

namespace skydeck {

// Takes the stop requests from here on, also one that was already pending; first thing in main,
// before any library installs handlers of its own (SDL would turn them into a quit event nobody
// reads). A request that comes during start-up waits for the frame loop; later ones change
// nothing.
void install_stop_signals();

// The first stop request's signal, once one came.
std::optional<int> stop_signal();

// First: an exit request (success) in the first frame after a stop request, once.
void exit_on_stop_signal(engine::Local<bool> sent, engine::MessageWriter<engine::AppExit> exit);

struct StopSignalPlugin {
    void build(engine::App& app);
};

}  // namespace skydeck
