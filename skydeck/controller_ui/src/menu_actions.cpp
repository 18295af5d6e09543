#include "skydeck/controller_ui/menu_actions.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "base/out.hpp"
#include "engine/query.hpp"
#include "skydeck/data/triggers.hpp"
#include "skydeck/scene_plugins/scene_setup.hpp"
#include "skydeck/scene_plugins/screens/video_renderer.hpp"
#include "skydeck/scene_plugins/transforms.hpp"

namespace skydeck::controller_ui {

using base::HookButton;
using base::KeyId;
using data::InputAction;
using hotkey::HotkeyAction;

// ---- window, calibration, advanced

bool store_menu_position(AppSettingsPersistent& settings, glm::vec2 corner) {
    const auto& stored = settings.get().menu_position;
    if (stored.first == corner.x && stored.second == corner.y) return false;
    settings.get_mut().menu_position = {corner.x, corner.y};
    (void)settings.save();  // the persisted layer reports a failure
    return true;
}

CalibrationView calibration_view(const data::GlassState& glasses) {
    if (glasses.is_calibrating) return CalibrationView::Calibrating;
    return glasses.is_calibrated ? CalibrationView::Calibrated : CalibrationView::NotCalibrated;
}

float calibration_fraction(const data::GlassState& glasses) {
    float p = glasses.calibration_progress.value_or(0.0f);
    if (!(p > 0.0f)) return 0.0f;  // negative or NaN
    return p > 1.0f ? 1.0f : p;
}

void set_show_system_info(AppSettingsPersistent& settings, bool value, engine::World& world,
                          engine::Commands& commands) {
    (void)settings.update([&](data::AppSettings& s) { s.show_system_info = value; });
    if (value) return;
    for (engine::Entity e : engine::Query<engine::Entity, engine::With<scene_plugins::SystemInfoText>>(world))
        commands.despawn(e);
}

// ---- view and head tracking

void apply_camera_fov(float degrees, AppSettingsPersistent& app_settings, engine::World& world,
                      engine::Assets<engine::Mesh>& meshes) {
    (void)app_settings.update([&](data::AppSettings& s) { s.camera_fov_angle = degrees; });
    for (engine::PerspectiveProjection& p :
         engine::Query<engine::PerspectiveProjection&, engine::With<engine::Camera3d>>(world))
        p.fov = degrees * 0.017453292f;
    for (data::VideoRendererInfo& info : engine::Query<data::VideoRendererInfo&>(world))
        screens::resize_video_renderer(info, degrees, meshes);
}

void apply_curvature(data::VideoRendererInfo& screen, float curvature, engine::Assets<engine::Mesh>& meshes) {
    screen.curvature = curvature;
    if (!meshes.contains(screen.mesh)) return;
    meshes.insert(screen.mesh,
                  data::create_curved_screen_mesh(screen.world_width, screen.world_height, curvature));
}

void set_all_sensitivities(data::GlassState& glasses, float value) {
    glasses.glasses_sensitivity = value;
    glasses.yaw_sensitivity = value;
    glasses.pitch_sensitivity = value;
    glasses.roll_sensitivity = value;
}

glm::quat normalized_or(glm::quat candidate, glm::quat previous) {
    float length = std::sqrt(candidate.x * candidate.x + candidate.y * candidate.y +
                             candidate.z * candidate.z + candidate.w * candidate.w);
    if (!std::isfinite(length) || length <= 0.0f) return previous;
    glm::quat q(candidate.w / length, candidate.x / length, candidate.y / length, candidate.z / length);
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
        return previous;
    return q;
}

void store_scene_root(ImmersiveScenePersistent& scene, const std::string& name,
                      const engine::Transform& transform) {
    (void)scene.update([&](data::ImmersiveScene& map) { map[name] = to_record(transform); });
}

// ---- key bindings

std::string key_name(const KeyId& key) {
    if (key.code != base::KeyCode::Unidentified) return std::string(base::key_code_name(key.code));
    switch (key.native.kind) {
        case base::NativeKeyId::Kind::Unidentified: return "Unidentified";
        case base::NativeKeyId::Kind::Android: return fmt::format("Android({})", key.native.code);
        case base::NativeKeyId::Kind::MacOS: return fmt::format("MacOS({})", key.native.code);
        case base::NativeKeyId::Kind::Windows: return fmt::format("Windows({})", key.native.code);
        case base::NativeKeyId::Kind::Xkb: return fmt::format("Xkb({})", key.native.code);
    }
    return "Unidentified";
}

std::vector<std::string> format_key_names(const std::vector<KeyId>& keys) {
    std::vector<std::string> names;
    names.reserve(keys.size());
    for (const KeyId& k : keys) names.push_back(key_name(k));
    return names;
}

std::string keys_label(const std::vector<KeyId>& keys) {
    return fmt::format("{}", fmt::join(format_key_names(keys), " + "));
}

std::string keys_label_or_prompt(const std::vector<KeyId>& keys) {
    return keys.empty() ? std::string("Press keys...") : keys_label(keys);
}

std::string mouse_shortcut_label(const std::optional<HookButton>& button) {
    if (!button) return "Not set";
    switch (button->kind) {
        case HookButton::Kind::Left: return "Left Mouse Button";
        case HookButton::Kind::Right: return "Right Mouse Button";
        case HookButton::Kind::Middle: return "Middle Mouse Button";
        case HookButton::Kind::Unknown: return fmt::format("Mouse Button: {}", button->unknown);
    }
    return "Not set";
}

std::string mouse_shortcut_debug(const std::optional<HookButton>& button) {
    if (!button) return "None";
    switch (button->kind) {
        case HookButton::Kind::Left: return "Some(Left)";
        case HookButton::Kind::Right: return "Some(Right)";
        case HookButton::Kind::Middle: return "Some(Middle)";
        case HookButton::Kind::Unknown: return fmt::format("Some(Unknown({}))", button->unknown);
    }
    return "None";
}

const std::vector<MouseShortcutChoice>& mouse_shortcut_choices() {
    static const std::vector<MouseShortcutChoice> choices = [] {
        std::vector<MouseShortcutChoice> c = {{"Left", HookButton{HookButton::Kind::Left}},
                                              {"Right", HookButton{HookButton::Kind::Right}},
                                              {"Middle", HookButton{HookButton::Kind::Middle}}};
        static constexpr std::array<const char*, 7> kOther = {
            "Other (0)", "Other (1)", "Other (2)", "Other (3)", "Other (4)", "Other (5)", "Other (6)"};
        for (std::uint32_t i = 0; i < kOther.size(); ++i)
            c.push_back({kOther[i], HookButton{HookButton::Kind::Unknown, i}});
        c.push_back({"Not set", std::nullopt});
        return c;
    }();
    return choices;
}

bool choose_mouse_shortcut(input::GlobalHotKeysPersistent& hotkeys, HotkeyAction action,
                           const std::optional<HookButton>& choice) {
    const auto& shortcuts = hotkeys.get().mouse_shortcuts;
    auto it = shortcuts.find(action);
    std::optional<HookButton> current = it == shortcuts.end() ? std::nullopt : it->second;
    if (current == choice) return false;
    base::out::line("Mouse shortcut changed to: {}", mouse_shortcut_debug(choice));
    hotkeys.get_mut().mouse_shortcuts[action] = choice;
    (void)hotkeys.save();
    return true;
}

ActionText hotkey_action_text(HotkeyAction action) {
    static constexpr ActionText kTexts[] = {
#define NV_HOTKEY_ACTION(action, label, description, ...) {label, description},
#include "skydeck/data/hotkey_actions.def"
#undef NV_HOTKEY_ACTION
    };
    const auto row = static_cast<std::size_t>(action);
    return row < std::size(kTexts) ? kTexts[row] : ActionText{"", ""};
}

ActionText input_action_text(InputAction action) {
    switch (action) {
        case InputAction::Forward: return {"Forward", "Move forward"};
        case InputAction::Back: return {"Back", "Move backward"};
        case InputAction::Left: return {"Left", "Move left"};
        case InputAction::Right: return {"Right", "Move right"};
        case InputAction::Up: return {"Up", "Move up"};
        case InputAction::Down: return {"Down", "Move down"};
        case InputAction::Run: return {"Run", "Hold Run key to move faster"};
        case InputAction::Recenter: return {"Recenter", "Recenter"};
        case InputAction::StartCalibration: return {"Start Calibration", "Start Calibration"};
        case InputAction::CurvatureIncrease:
            return {"Increase Curvature", "Hold a display with mouse to increase curvature"};
        case InputAction::CurvatureDecrease:
            return {"Decrease Curvature", "Hold a display with mouse to decrease curvature"};
        case InputAction::SyncDisplaysPositions:
            return {"Sync Displays Positions", "Sync Displays Positions of ArSpace and System"};
    }
    return {"", ""};
}

std::string hotkey_binding_label(const hotkey::GlobalHotKeys& hotkeys, HotkeyAction action) {
    auto it = hotkeys.hotkeys.find(action);
    if (it == hotkeys.hotkeys.end() || !it->second) return "Not set";
    return keys_label(*it->second);
}

std::string input_binding_label(const data::InputController& controller, InputAction action) {
    auto keys = controller.keys_for(action);
    return keys ? keys_label(*keys) : std::string("Not set");
}

void start_hotkey_edit(KeyCaptureState& capture, HotkeyAction action) {
    capture.editing_hotkey = action;
    capture.captured_keys.clear();
}

void start_input_edit(KeyCaptureState& capture, InputAction action) {
    capture.editing_input_action = action;
    capture.captured_keys.clear();
}

namespace {
void end_editing(KeyCaptureState& capture) {
    capture.editing_hotkey.reset();
    capture.editing_input_action.reset();
    capture.captured_keys.clear();
}
}  // namespace

void finish_hotkey_edit(input::GlobalHotKeysPersistent& hotkeys, KeyCaptureState& capture,
                        HotkeyAction action, EditButton button) {
    if (button == EditButton::Save)
        (void)hotkeys.update([&](hotkey::GlobalHotKeys& h) { h.hotkeys[action] = capture.captured_keys; });
    else if (button == EditButton::Clear)
        (void)hotkeys.update([&](hotkey::GlobalHotKeys& h) { h.hotkeys.erase(action); });
    end_editing(capture);
}

void finish_input_edit(input::InputControllerPersistent& controller, KeyCaptureState& capture,
                       InputAction action, EditButton button) {
    if (button == EditButton::Save && !capture.captured_keys.empty())
        (void)controller.update(
            [&](data::InputController& c) { c.key_bindings[action] = capture.captured_keys; });
    else if (button == EditButton::Clear)
        (void)controller.update([&](data::InputController& c) { c.key_bindings.erase(action); });
    end_editing(capture);
}

// ---- displays and layouts

namespace {
constexpr std::array<ResolutionPreset, kResolutionPresetCount> kPresets = {
    {{1920, 1080}, {1600, 900}, {1440, 900}, {1366, 768}, {1280, 800}, {1280, 720}, {1024, 768}, {800, 600}}};
}  // namespace

ResolutionPreset resolution_preset(std::uint8_t index) {
    return index < kResolutionPresetCount ? kPresets[index] : ResolutionPreset{1920, 1080};
}

std::string resolution_preset_label(std::uint8_t index) {
    if (index >= kResolutionPresetCount) return "Custom";
    return fmt::format("{}x{}", kPresets[index].width, kPresets[index].height);
}

void choose_resolution_preset(UiState& ui, std::uint8_t index) {
    if (index > kCustomResolutionPreset) index = kCustomResolutionPreset;
    ui.resolution_preset = index;
    base::out::line("Display size changed to: {}", resolution_preset_label(index));
    ResolutionPreset size = resolution_preset(index);
    ui.display_width = std::to_string(size.width);
    ui.display_height = std::to_string(size.height);
}

std::optional<float> parse_display_size(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    bool any_digit = false, point = false;
    for (char c : digits) {
        if (c >= '0' && c <= '9') {
            any_digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!any_digit) return std::nullopt;
    float value = 0.0f;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    if (!text.empty() && text.front() == '-') value = -value;
    // A display needs a real, positive size; anything else would reach the UI app as garbage.
    if (!std::isfinite(value) || value <= 0.0f) return std::nullopt;
    return value;
}

std::string display_number(float value) {
    std::array<char, 64> buffer{};
    auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    if (error != std::errc{}) return fmt::format("{}", value);
    return std::string(buffer.data(), end);
}

std::optional<records::ClientMessage> add_display_request(const UiState& ui, engine::Commands& commands) {
    auto width = parse_display_size(ui.display_width);
    if (!width) {
        commands.trigger(data::ShowPopupTrigger{"Invalid width"});
        return std::nullopt;
    }
    auto height = parse_display_size(ui.display_height);
    if (!height) {
        commands.trigger(data::ShowPopupTrigger{"Invalid height"});
        return std::nullopt;
    }
    base::out::line("Adding display: {}x{}", display_number(*width), display_number(*height));
    return records::ClientMessage::add_display(*width, *height);
}

void save_display_layout(ArSpaceDisplaySetupPersistent& setups, const std::string& name,
                         engine::World& world) {
    std::vector<common_qov::ArDisplaySetupState> states;
    for (auto [info, transform] :
         engine::Query<const data::VideoRendererInfo&, const engine::Transform&>(world)) {
        common_qov::ArDisplaySetupState state;
        state.transform = to_record(transform);
        state.rendering_window = info.rendering_window;
        state.curvature = info.curvature;
        states.push_back(std::move(state));
    }
    // The file as the UI app may have changed it, read again under the lock it changes it under:
    // a layout it removed stays removed. A failed reload is logged and the loaded layouts stay.
    (void)setups.update_on_disk(
        [&](common_qov::ArSpaceDisplaySetup& s) { s.setups[name] = std::move(states); });
}

}  // namespace skydeck::controller_ui
