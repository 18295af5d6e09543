#pragma once
// What the control menu's controls do, apart from drawing them: the texts it shows and the
// changes a click or a moved slider makes. The menu calls these in its pass; tests call them
// straight.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>

#include "base/keys.hpp"
#include "engine/assets.hpp"
#include "engine/camera.hpp"
#include "engine/mesh.hpp"
#include "engine/system.hpp"
#include "engine/transform.hpp"
#include "engine/world.hpp"
#include "records/messages.hpp"
#include "skydeck/data/glass_state.hpp"
#include "skydeck/data/ui_state.hpp"
#include "skydeck/data/video_renderer_info.hpp"
#include "skydeck/input/hotkey.hpp"
#include "skydeck/input/input_controller.hpp"
#include "skydeck/scene_plugins/glasses/glasses_manager.hpp"
#include "skydeck/scene_plugins/resources.hpp"

namespace skydeck::controller_ui {

// ---- window, calibration, advanced

// Stores the window's top-left corner when it differs from the stored one (exact comparison)
// and saves the settings; true when it did.
bool store_menu_position(AppSettingsPersistent& settings, glm::vec2 corner);

enum class CalibrationView : std::uint8_t { Calibrating, Calibrated, NotCalibrated };
CalibrationView calibration_view(const data::GlassState& glasses);
// The bar's fraction: no progress yet is 0; clamped to 0..1 (NaN shows empty).
float calibration_fraction(const data::GlassState& glasses);

// "Show System Info" changed: persisted at once; false also despawns the text entities.
void set_show_system_info(AppSettingsPersistent& settings, bool value, engine::World& world,
                          engine::Commands& commands);

// ---- view and head tracking

// Stores the field of view, sets every perspective camera to it and resizes every screen.
void apply_camera_fov(float degrees, AppSettingsPersistent& app_settings, engine::World& world,
                      engine::Assets<engine::Mesh>& meshes);
// The curvature slider moved: the screen's mesh is written anew under its handle when it is
// in the store.
void apply_curvature(data::VideoRendererInfo& screen, float curvature, engine::Assets<engine::Mesh>& meshes);
// "All": the three per-axis sensitivities follow the common one.
void set_all_sensitivities(data::GlassState& glasses, float value);
// A quaternion whose four components were set by sliders, made unit length; one that cannot be
// (zero or not finite) leaves `previous`.
glm::quat normalized_or(glm::quat candidate, glm::quat previous);
// The immersive root's transform stored under its asset name (replacing or adding).
void store_scene_root(ImmersiveScenePersistent& scene, const std::string& name,
                      const engine::Transform& transform);

// ---- key bindings

// The key's name as the JSON files write it; a key without a name shows its native code.
std::string key_name(const base::KeyId& key);
std::vector<std::string> format_key_names(const std::vector<base::KeyId>& keys);
std::string keys_label(const std::vector<base::KeyId>& keys);
std::string keys_label_or_prompt(const std::vector<base::KeyId>& keys);
std::string mouse_shortcut_label(const std::optional<base::HookButton>& button);
// The choice as the printed line writes it: None, Some(Middle), Some(Unknown(3)).
std::string mouse_shortcut_debug(const std::optional<base::HookButton>& button);

struct MouseShortcutChoice {
    const char* entry;
    std::optional<base::HookButton> value;
};
// The eleven entries of the mouse-shortcut list, in order.
const std::vector<MouseShortcutChoice>& mouse_shortcut_choices();
// A chosen entry: when it differs from the stored one it is printed, stored and saved; true then.
bool choose_mouse_shortcut(input::GlobalHotKeysPersistent& hotkeys, hotkey::HotkeyAction action,
                           const std::optional<base::HookButton>& choice);

struct ActionText {
    const char* name;
    const char* description;
};
ActionText hotkey_action_text(hotkey::HotkeyAction action);
ActionText input_action_text(data::InputAction action);

// The stored binding's text: "Not set" for an absent (or null) entry, else its keys.
std::string hotkey_binding_label(const hotkey::GlobalHotKeys& hotkeys, hotkey::HotkeyAction action);
std::string input_binding_label(const data::InputController& controller, data::InputAction action);

enum class EditButton : std::uint8_t { Save, Cancel, Clear };
void start_hotkey_edit(KeyCaptureState& capture, hotkey::HotkeyAction action);
void start_input_edit(KeyCaptureState& capture, data::InputAction action);
// Save stores the capture (an empty one too), Clear removes the entry; both persist. Any of the
// three ends both editors.
void finish_hotkey_edit(input::GlobalHotKeysPersistent& hotkeys, KeyCaptureState& capture,
                        hotkey::HotkeyAction action, EditButton button);
// As for hotkeys, but Save keeps the old binding when nothing was captured.
void finish_input_edit(input::InputControllerPersistent& controller, KeyCaptureState& capture,
                       data::InputAction action, EditButton button);

// ---- displays and layouts

struct ResolutionPreset {
    std::uint32_t width;
    std::uint32_t height;
};
inline constexpr std::uint8_t kResolutionPresetCount = 8;
// Index 8 is "Custom" (1920x1080 when chosen).
ResolutionPreset resolution_preset(std::uint8_t index);
std::string resolution_preset_label(std::uint8_t index);
// An entry of the size list was clicked: it becomes the preset (when it differs), its size
// fills both fields, and the line is printed.
void choose_resolution_preset(UiState& ui, std::uint8_t index);

// The whole text as a plain decimal number (optional sign and fraction; no blanks, no other
// characters, nothing that is not finite).
std::optional<float> parse_display_size(std::string_view text);
// Shortest text that reads back, never in exponent form, no point when integral.
std::string display_number(float value);
// "➕ Add Display": the message to write, or nothing after the popup for a bad field.
std::optional<records::ClientMessage> add_display_request(const UiState& ui, engine::Commands& commands);

// Stores one state per screen (query order) under `name` in the layouts as the file holds them,
// read again under the file's lock (Persistent::update_on_disk), and saves.
void save_display_layout(ArSpaceDisplaySetupPersistent& setups, const std::string& name,
                         engine::World& world);

}  // namespace skydeck::controller_ui
