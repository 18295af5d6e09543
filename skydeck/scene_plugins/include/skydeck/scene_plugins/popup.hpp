#pragma once
// Popups: a short text in the window's lower left corner for two seconds.
#include "engine/engine.hpp"
#include "skydeck/data/triggers.hpp"

namespace skydeck::scene_plugins {

struct Popup {
    engine::Timer timer{std::chrono::seconds(2), engine::TimerMode::Once};
    // The frame clock when it was shown: the time step of that frame went by before it existed,
    // so its countdown starts with the next frame.
    engine::Duration shown_at{};
};

void observe_show_popup_trigger(engine::On<data::ShowPopupTrigger> trigger, engine::Commands commands,
                                engine::Option<engine::Res<engine::Time>> time);
void popup_timer_system(engine::Res<engine::Time> time, engine::Query<engine::Entity, Popup&> popups,
                        engine::Commands commands);

struct PopupPlugin {
    void build(engine::App& app);
};

}  // namespace skydeck::scene_plugins
