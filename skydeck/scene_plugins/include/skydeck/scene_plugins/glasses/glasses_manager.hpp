#pragma once
// The scene side of the glasses bridge: calibration commands go to the worker, its events come
// back once per fixed step and once more just before each frame is drawn, the head pose turns
// every camera, and the connected model's
// `GlassState` lives as a persisted resource while the glasses are there.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "ar_bridge/bridge.hpp"
#include "engine/engine.hpp"
#include "lodex/persistent.hpp"
#include "records/messages.hpp"
#include "skydeck/data/glass_state.hpp"

namespace skydeck::glasses {

using ar_bridge::ArBridge;
using ar_bridge::FusionCommand;
using ar_bridge::FusionEvent;

// When this resource is there at start-up, the bridge is made with it instead of starting the
// real worker: tests hold the worker's ends of the queues.
struct BridgeFactory {
    std::function<ArBridge(std::optional<records::ArDeviceType>, std::filesystem::path)> make;
};

// The connected glasses' state; present only while glasses are connected.
using GlassStatePersistent = lodex::Persistent<data::GlassState>;

// Marker of the one text entity that shows the calibration progress.
struct CalibrationProgress {};

// A shadow drawn under a text, offset in logical pixels.
struct TextShadow {
    glm::vec4 color{0.0f, 0.0f, 0.0f, 0.75f};
    glm::vec2 offset{2.0f, 2.0f};
};

// Commands read from the engine's queue that the worker's full queue could not take yet.
struct HeldCommands {
    struct Held {
        FusionCommand command;
        bool announced = false;  // its "Sending fusion command" line is printed
    };
    std::deque<Held> commands;
};

// `Calibrated` events that arrived while no `GlassState` existed.
struct PendingEvents {
    std::vector<FusionEvent> events;
};

// The camera rotation for head orientation `q`: the turn since the last recentering as yaw,
// pitch and roll (Y, X, Z), each scaled by its sensitivity and reversed when inverted, applied to
// the camera's rotation at that recentering. Nothing when the result would not be finite.
std::optional<data::Quat> camera_rotation(const data::GlassState& state, const data::Quat& q);

// The progress text for a calibration progress: "Calibrating 50%" for 0.5; the percentage is
// truncated and held to 0..255, and a progress that is not a number shows 0.
std::string calibration_progress_text(float progress);

// At most this many events are taken in one step, so a worker that sends faster than the
// scene takes can never hold the engine thread.
inline constexpr std::size_t kMaxEventsPerStep = 1024;

// Fixed pre-update: forwards the fusion commands, then empties the bridge's event queue,
// applying head orientations and passing every other event on as a `FusionEvent` message.
void glasses_event_system(engine::Local<HeldCommands> held, engine::MessageReader<FusionCommand> commands,
                          engine::MessageWriter<FusionEvent> events,
                          engine::Option<engine::ResMut<GlassStatePersistent>> glass_state,
                          engine::Query<engine::Transform&, engine::With<engine::Camera>> cameras,
                          engine::ResMut<ArBridge> bridge);

// Just before each frame is drawn (a late camera step): what the bridge has queued since the
// fixed steps, taken as they take it, so the cameras show the newest head orientation.
void take_newest_pose(engine::World& world);

// Fixed update: keeps `GlassState`, the progress text, popups and the UI app's calibration
// messages in step with the bridge's events.
void glass_state_loader(
    engine::Commands commands, engine::MessageReader<FusionEvent> events,
    engine::Option<engine::ResMut<GlassStatePersistent>> glass_state,
    engine::Query<engine::Entity, engine::Text&, engine::With<CalibrationProgress>> progress_texts,
    engine::MessageWriter<records::ClientMessage> client_messages,
    engine::Local<PendingEvents> pending_events);

struct GlassesManagerPlugin {
    void build(engine::App& app);
};

}  // namespace skydeck::glasses
