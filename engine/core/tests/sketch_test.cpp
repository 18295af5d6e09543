// The popup plugin as the architecture sketches it, written against the engine as it is.
#include "engine/engine.hpp"

#include "base/out.hpp"

#include <gtest/gtest.h>

using namespace engine;
using namespace std::chrono_literals;

namespace {

struct ShowPopupTrigger {
    std::string text;
};
struct Popup {
    Timer timer;
};

void observe_show_popup_trigger(On<ShowPopupTrigger> trigger, Commands commands) {
    base::out::line("Showing popup: {}", trigger->text);
    commands.spawn(Text{trigger->text},
                   Node{.position_type = PositionType::Absolute, .left = 50, .bottom = 50},
                   Popup{Timer{2.0s, TimerMode::Once}});
}

void popup_timer_system(Res<Time> time, Query<Entity, Popup&> popups, Commands commands) {
    for (auto [entity, popup] : popups)
        if (popup.timer.tick(time->delta()).finished()) commands.despawn(entity);
}

struct PopupPlugin {
    void build(App& app) {
        app.add_observer(observe_show_popup_trigger).add_systems(Update, popup_timer_system);
    }
};

}  // namespace

TEST(Sketch, PopupShowsForTwoSeconds) {
    base::out::CaptureLines lines;
    App app;
    app.insert_resource(ManualClock{100ms, {}});
    app.add_plugins(PopupPlugin{});
    app.add_systems(Startup,
                    [](Commands commands) { commands.trigger(ShowPopupTrigger{"Glasses connected"}); });
    app.update();
    EXPECT_TRUE(lines.contains("Showing popup: Glasses connected"));
    EXPECT_EQ(app.world().entity_count(), 1u);
    // 100 ms a frame: the first frame ticked 0.1 s, the 20th reaches 2 s.
    app.run_frames(18);
    EXPECT_EQ(app.world().entity_count(), 1u);
    app.update();
    EXPECT_EQ(app.world().entity_count(), 0u);
}
