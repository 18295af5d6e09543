#pragma once
// The in-scene control menu: one window of the immediate-mode UI drawn over the scene each frame
// in the UI pass, with the screens, the glasses, calibration, key bindings, system information
// and exit.
#include <chrono>
#include <string>

#include "base/keys.hpp"
#include "base/result.hpp"
#include "engine/app.hpp"
#include "engine/input.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/world.hpp"
#include "skydeck/data/ui_state.hpp"
#include "skydeck/scene_plugins/resources.hpp"

namespace skydeck::controller_ui {

// Registers the UI toolkit (MenuToolkitPlugin), `app_menu` in the UI pass while the hotkey
// bindings are loaded, the key capture while a binding is edited, and `follow_saved_layouts`.
struct ControllerUiPlugin {
    void build(engine::App& app);
};

// The toolkit's context is the engine's (UiContextPlugin): on the desktop its back ends add it
// and feed it; otherwise this plugin adds the headless one (a 1280x720 display fed with no
// input unless a test feeds it), so the menu runs headless too. `write_wants` also publishes
// that context's wants-input flags (headless tests of the blocking). The menu's glyphs join its
// font either way.
struct MenuToolkitPlugin {
    bool write_wants = false;
    void build(engine::App& app);
};

// Draws the window "⚙" and acts on this frame's clicks. An error when there is no UI context.
base::Result<void, std::string> app_menu(engine::World& world, engine::Commands commands);

// Every key that went down this frame joins the capture, once.
void handle_keyboard_input(engine::Res<engine::ButtonInput<base::KeyId>> keys, engine::ResMut<UiState> ui);
// A hotkey or a scene key binding is being edited.
bool is_editing_binding(engine::Option<engine::Res<UiState>> ui);

// Once a second of frame time, the saved layouts are read again when their file changed on disk
// (the UI app removed one): the menu then holds what the user sees there.
struct SavedLayoutsLook {
    engine::Timer timer{std::chrono::seconds(1), engine::TimerMode::Repeating};
};
void follow_saved_layouts(engine::Local<SavedLayoutsLook> look, engine::Res<engine::Time> time,
                          engine::ResMut<ArSpaceDisplaySetupPersistent> setups);

}  // namespace skydeck::controller_ui
