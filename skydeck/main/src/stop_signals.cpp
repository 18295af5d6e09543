#include "skydeck/main/stop_signals.hpp"

#include "base/log.hpp"

namespace skydeck {

void exit_on_stop_signal(engine::Local<bool> sent, engine::MessageWriter<engine::AppExit> exit) {
    if (*sent) return;
    const auto signal = stop_signal();
    if (!signal) return;
    *sent = true;
    base::log::info("skydeck", "stopping on signal {}", *signal);
    exit.write(engine::AppExit::success());
}

void StopSignalPlugin::build(engine::App& app) {
    app.add_message<engine::AppExit>();
    app.add_systems(engine::First, engine::system(exit_on_stop_signal).named("exit_on_stop_signal"));
}

}  // namespace skydeck
