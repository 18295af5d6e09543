#include "skydeck/scene_plugins/popup.hpp"

#include "base/out.hpp"

namespace skydeck::scene_plugins {

void observe_show_popup_trigger(engine::On<data::ShowPopupTrigger> trigger, engine::Commands commands,
                                engine::Option<engine::Res<engine::Time>> time) {
    base::out::line("Showing popup: {}", trigger->text);
    Popup popup;
    if (time) popup.shown_at = time->real_elapsed();
    commands.spawn(engine::Text{trigger->text},
                   engine::Node{.position_type = engine::PositionType::Absolute, .left = 50, .bottom = 50},
                   popup);
}

void popup_timer_system(engine::Res<engine::Time> time, engine::Query<engine::Entity, Popup&> popups,
                        engine::Commands commands) {
    for (auto [entity, popup] : popups) {
        if (popup.shown_at == time->real_elapsed()) continue;  // shown earlier in this frame
        if (popup.timer.tick(time->delta()).finished()) commands.despawn(entity);
    }
}

void PopupPlugin::build(engine::App& app) {
    app.add_observer(observe_show_popup_trigger).add_systems(engine::Update, popup_timer_system);
}

}  // namespace skydeck::scene_plugins
