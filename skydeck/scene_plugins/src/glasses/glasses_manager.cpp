#include "skydeck/scene_plugins/glasses/glasses_manager.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "ar_bridge/calibration_data.hpp"
#include "ar_bridge/quat.hpp"
#include "base/out.hpp"
#include "common_qov/persistent_init.hpp"
#include "jsonio/jsonio.hpp"
#include "jsonio/text.hpp"
#include "skydeck/data/triggers.hpp"

namespace skydeck::glasses {

namespace {

ar_bridge::Quat to_bridge(const data::Quat& q) {
    return {q.x, q.y, q.z, q.w};
}
data::Quat to_data(const ar_bridge::Quat& q) {
    return {q.x, q.y, q.z, q.w};
}
ar_bridge::Quat conj(const ar_bridge::Quat& q) {
    return {-q.x, -q.y, -q.z, q.w};
}

float scaled(float angle, bool invert, float sensitivity) {
    return (invert ? -angle : angle) * sensitivity;
}

}  // namespace

std::optional<data::Quat> camera_rotation(const data::GlassState& state, const data::Quat& q) {
    const ar_bridge::Quat rel = conj(to_bridge(state.glasses_reference)) * to_bridge(q);
    const float pitch = std::asin(std::clamp(2.0f * (rel.w * rel.x - rel.y * rel.z), -1.0f, 1.0f));
    const float yaw =
        std::atan2(2.0f * (rel.x * rel.z + rel.w * rel.y), 1.0f - 2.0f * (rel.x * rel.x + rel.y * rel.y));
    const float roll =
        std::atan2(2.0f * (rel.x * rel.y + rel.w * rel.z), 1.0f - 2.0f * (rel.x * rel.x + rel.z * rel.z));
    const float y = scaled(yaw, state.invert_yaw, state.yaw_sensitivity);
    const float p = scaled(pitch, state.invert_pitch, state.pitch_sensitivity);
    const float r = scaled(roll, state.invert_roll, state.roll_sensitivity);
    const ar_bridge::Quat head =
        ar_bridge::quat_y(y / 2.0f) * ar_bridge::quat_x(p / 2.0f) * ar_bridge::quat_z(r / 2.0f);
    const ar_bridge::Quat rotation = to_bridge(state.camera_base_rotation) * head;
    if (!rotation.is_finite()) return std::nullopt;
    return to_data(rotation);
}

std::string calibration_progress_text(float progress) {
    const float percent = progress * 100.0f;
    std::uint32_t n = 0;
    if (!std::isnan(percent)) n = static_cast<std::uint32_t>(std::clamp(std::trunc(percent), 0.0f, 255.0f));
    return fmt::format("Calibrating {}%", n);
}

namespace {

// What the bridge has queued by now: head orientations turn every camera, other events go on as
// `FusionEvent` messages, in the order taken.
void take_bridge_events(ArBridge& bridge, GlassStatePersistent* glass_state,
                        engine::Query<engine::Transform&, engine::With<engine::Camera>>& cameras,
                        engine::MessageWriter<FusionEvent>& events) {
    for (std::size_t taken = 0; taken < kMaxEventsPerStep; ++taken) {
        auto event = bridge.try_receive();
        if (!event) break;  // empty, or closed once the worker has ended
        if (const auto* imu = std::get_if<ar_bridge::UpdateImu>(&*event)) {
            if (!glass_state || glass_state->get().pause_3dof) continue;
            const data::Quat q = to_data(imu->orientation);
            auto rotation = camera_rotation(glass_state->get(), q);
            if (!rotation) continue;  // a pose that is not finite never reaches the cameras
            glass_state->get_mut().quat = q;
            for (engine::Transform& transform : cameras)
                transform.rotation = glm::quat(rotation->w, rotation->x, rotation->y, rotation->z);
            continue;
        }
        events.write(std::move(*event));
    }
}

}  // namespace

void take_newest_pose(engine::World& world) {
    auto* bridge = world.get_resource<ArBridge>();
    if (bridge == nullptr) return;
    engine::Query<engine::Transform&, engine::With<engine::Camera>> cameras(world);
    engine::MessageWriter<FusionEvent> events(&world.messages<FusionEvent>());
    take_bridge_events(*bridge, world.get_resource<GlassStatePersistent>(), cameras, events);
}

void glasses_event_system(engine::Local<HeldCommands> held, engine::MessageReader<FusionCommand> commands,
                          engine::MessageWriter<FusionEvent> events,
                          engine::Option<engine::ResMut<GlassStatePersistent>> glass_state,
                          engine::Query<engine::Transform&, engine::With<engine::Camera>> cameras,
                          engine::ResMut<ArBridge> bridge) {
    // A waiting send could wait for a worker that itself waits for this thread to take events:
    // a command the full queue refuses is kept, in order, for the next step.
    for (const FusionCommand& command : commands.read()) held->commands.push_back({command, false});
    while (!held->commands.empty()) {
        auto& next = held->commands.front();
        if (!next.announced) {
            base::out::line("Sending fusion command: {}", ar_bridge::to_text(next.command));
            next.announced = true;
        }
        auto sent = bridge->try_send_command(next.command);
        if (!sent && sent.error() == base::SendError::Full) break;
        held->commands.pop_front();  // sent, or dropped with its error record once the worker has ended
    }

    take_bridge_events(*bridge, glass_state.get(), cameras, events);
}

void glass_state_loader(
    engine::Commands commands, engine::MessageReader<FusionEvent> events,
    engine::Option<engine::ResMut<GlassStatePersistent>> glass_state,
    engine::Query<engine::Entity, engine::Text&, engine::With<CalibrationProgress>> progress_texts,
    engine::MessageWriter<records::ClientMessage> client_messages,
    engine::Local<PendingEvents> pending_events) {
    std::vector<FusionEvent> collected;
    for (const FusionEvent& event : events.read()) collected.push_back(event);
    if (glass_state) {
        auto& pending = pending_events->events;
        for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
            base::out::line("Adding pending fusion event to query: {}", ar_bridge::to_text(*it));
            collected.push_back(std::move(*it));
        }
        pending.clear();
    }

    // Spawns and despawns take effect after this system, so the pass keeps its own view of the
    // progress text: texts already despawned, and one text to spawn at the end.
    std::vector<engine::Entity> despawned;
    std::optional<std::string> text_to_spawn;
    auto live_texts = [&] {
        std::size_t n = 0;
        for (auto [entity, text] : progress_texts)
            if (std::find(despawned.begin(), despawned.end(), entity) == despawned.end()) ++n;
        return n;
    };

    for (FusionEvent& event : collected) {
        std::visit(
            [&](auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, ar_bridge::CalibrationProgress>) {
                    if (glass_state) glass_state->get_mut().calibration_progress = e.progress;
                    const std::string text = calibration_progress_text(e.progress);
                    for (auto [entity, shown] : progress_texts)
                        if (std::find(despawned.begin(), despawned.end(), entity) == despawned.end())
                            shown.text = text;
                    if (text_to_spawn) text_to_spawn = text;
                } else if constexpr (std::is_same_v<E, ar_bridge::CalibrationStarted>) {
                    if (e.started) {
                        if (glass_state) glass_state->get_mut().is_calibrating = true;
                        if (live_texts() == 0 && !text_to_spawn) {
                            client_messages.write(
                                records::ClientMessage::of(records::ClientMessage::Kind::CalibrationStarted));
                            text_to_spawn = calibration_progress_text(0.0f);
                        }
                    } else {
                        if (glass_state) {
                            auto& state = glass_state->get_mut();
                            state.is_calibrating = false;
                            state.calibration_progress.reset();
                        }
                        for (auto [entity, shown] : progress_texts) {
                            if (std::find(despawned.begin(), despawned.end(), entity) != despawned.end())
                                continue;
                            commands.despawn(entity);
                            despawned.push_back(entity);
                            client_messages.write(records::ClientMessage::of(
                                records::ClientMessage::Kind::CalibrationComplete));
                        }
                        if (text_to_spawn) {
                            text_to_spawn.reset();
                            client_messages.write(records::ClientMessage::of(
                                records::ClientMessage::Kind::CalibrationComplete));
                        }
                    }
                } else if constexpr (std::is_same_v<E, ar_bridge::Calibrated>) {
                    base::out::line("Glasses calibrated: {}", e.calibrated);
                    if (glass_state) {
                        glass_state->get_mut().is_calibrated = e.calibrated;
                    } else {
                        base::out::line("Failed to update calibration status");
                        pending_events->events.emplace_back(e);
                    }
                } else if constexpr (std::is_same_v<E, ar_bridge::GlassConnected>) {
                    if (glass_state) {
                        base::out::line("No need to spawn glasses local state");
                        return;
                    }
                    const std::string key = ar_bridge::model_key(e.model_name);
                    data::GlassState defaults;
                    defaults.name = key;
                    GlassStatePersistent loaded =
                        common_qov::init_persistent("glasses_state_" + key, defaults);
                    base::out::line("Glasses local state: {}", jsonio::to_text(loaded.get()));
                    commands.insert_resource(std::move(loaded));
                    commands.trigger(data::ShowPopupTrigger{"Glasses connected"});
                } else if constexpr (std::is_same_v<E, ar_bridge::GlassDisconnected>) {
                    std::string quoted;
                    jsonio::append_text_string(quoted, e.model_name);
                    base::out::line("Glasses disconnected: {}", quoted);
                    commands.trigger(data::ShowPopupTrigger{"Glasses disconnected"});
                    if (glass_state) commands.remove_resource<GlassStatePersistent>();
                } else if constexpr (std::is_same_v<E, ar_bridge::Error>) {
                    commands.trigger(data::ShowPopupTrigger{e.message});
                } else {
                    static_assert(
                        std::is_same_v<E, ar_bridge::UpdateImu>);  // applied by glasses_event_system
                }
            },
            event);
    }

    if (text_to_spawn) {
        commands.spawn(engine::Text{std::move(*text_to_spawn), 40.0f, glm::vec4{1.0f}}, TextShadow{},
                       engine::Node{.width = engine::Val::percent(100.0f),
                                    .height = engine::Val::percent(100.0f),
                                    .position_type = engine::PositionType::Absolute,
                                    .justify_content = engine::JustifyContent::Center,
                                    .align_items = engine::AlignItems::Center},
                       CalibrationProgress{});
    }
}

void GlassesManagerPlugin::build(engine::App& app) {
    app.add_message<FusionCommand>()
        .add_message<FusionEvent>()
        .add_systems(engine::FixedPreUpdate, glasses_event_system)
        .add_systems(engine::FixedUpdate, glass_state_loader)
        .init_resource<engine::LateCameraUpdate>();
    app.world().resource<engine::LateCameraUpdate>().steps.emplace_back(take_newest_pose);
}

}  // namespace skydeck::glasses
