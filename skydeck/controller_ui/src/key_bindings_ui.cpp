// The two key-binding headers: global hotkeys with their mouse shortcuts, and the scene keys.
#include <imgui.h>

#include <array>
#include <string>

#include "menu_ui.hpp"

namespace skydeck::controller_ui {

using data::InputAction;
using hotkey::HotkeyAction;

namespace {

constexpr std::array<InputAction, 12> kInputActions = {InputAction::Forward,
                                                       InputAction::Back,
                                                       InputAction::Left,
                                                       InputAction::Right,
                                                       InputAction::Up,
                                                       InputAction::Down,
                                                       InputAction::Run,
                                                       InputAction::Recenter,
                                                       InputAction::StartCalibration,
                                                       InputAction::CurvatureIncrease,
                                                       InputAction::CurvatureDecrease,
                                                       InputAction::SyncDisplaysPositions};

const ImVec4 kCaptureColour(1.0f, 1.0f, 0.0f, 1.0f);
const ImVec4 kDescriptionColour(160.0f / 255.0f, 160.0f / 255.0f, 160.0f / 255.0f, 1.0f);

// Name above, the description below in the smaller grey font, then a 20-point gap.
void action_heading(const ActionText& text) {
    ImGui::BeginGroup();
    ImGui::TextUnformatted(text.name);
    ImGui::SetWindowFontScale(12.0f / ImGui::GetFont()->FontSize);
    ImGui::PushStyleColor(ImGuiCol_Text, kDescriptionColour);
    ImGui::TextUnformatted(text.description);
    ImGui::PopStyleColor();
    ImGui::SetWindowFontScale(1.0f);
    ImGui::EndGroup();
    ImGui::SameLine();
    ImGui::Dummy(ImVec2(20.0f, 0.0f));
    ImGui::SameLine();
}

// The three buttons that end an edit; which one was clicked, if any.
std::optional<EditButton> editing_row() {
    std::optional<EditButton> clicked;
    if (ImGui::Button(shown("💾 Save").c_str())) clicked = EditButton::Save;
    ImGui::SameLine();
    if (ImGui::Button(shown("❌ Cancel").c_str())) clicked = EditButton::Cancel;
    ImGui::SameLine();
    if (ImGui::Button(shown("🗑 Clear").c_str())) clicked = EditButton::Clear;
    return clicked;
}

void mouse_shortcut_row(input::GlobalHotKeysPersistent& hotkeys, HotkeyAction action) {
    ImGui::TextUnformatted("Mouse Button:");
    ImGui::SameLine();
    const auto& shortcuts = hotkeys.get().mouse_shortcuts;
    auto it = shortcuts.find(action);
    std::optional<base::HookButton> current = it == shortcuts.end() ? std::nullopt : it->second;
    std::string id =
        "##mouse_button_" + std::string(hotkey::kHotkeyActionNames[static_cast<std::size_t>(action)]);
    if (!ImGui::BeginCombo(id.c_str(), mouse_shortcut_label(current).c_str())) return;
    std::optional<std::optional<base::HookButton>> chosen;
    for (const MouseShortcutChoice& choice : mouse_shortcut_choices())
        if (ImGui::Selectable(choice.entry, choice.value == current)) chosen = choice.value;
    ImGui::EndCombo();
    if (chosen) choose_mouse_shortcut(hotkeys, action, *chosen);
}

void hotkey_row(input::GlobalHotKeysPersistent& hotkeys, KeyCaptureState& capture, HotkeyAction action) {
    ImGui::PushID(static_cast<int>(action));
    action_heading(hotkey_action_text(action));
    if (capture.editing_hotkey == action) {
        ImGui::TextColored(kCaptureColour, "%s", keys_label_or_prompt(capture.captured_keys).c_str());
    } else {
        ImGui::TextUnformatted(hotkey_binding_label(hotkeys.get(), action).c_str());
        ImGui::SameLine();
        if (ImGui::Button(shown("🖊 Edit").c_str())) start_hotkey_edit(capture, action);
    }
    mouse_shortcut_row(hotkeys, action);
    if (capture.editing_hotkey == action)
        if (auto clicked = editing_row()) finish_hotkey_edit(hotkeys, capture, action, *clicked);
    ImGui::PopID();
}

void hotkey_bindings_body(input::GlobalHotKeysPersistent& hotkeys, KeyCaptureState& capture) {
    for (HotkeyAction action : hotkey::kHotkeyActions) hotkey_row(hotkeys, capture, action);
    ImGui::Separator();
    if (capture.show_hotkey_help) {
        ImGui::TextUnformatted("Supported modifiers: Ctrl, Alt, Shift, Super");
        ImGui::TextUnformatted("Click on edit to change the hotkey");
        ImGui::TextUnformatted("Press edit-save to save the hotkey");
        ImGui::TextUnformatted("Press clear to remove the hotkey");
        ImGui::Separator();
    }
    if (ImGui::Button(shown("🔄 Reset to Defaults").c_str())) (void)hotkeys.revert_to_default();
    ImGui::SameLine();
    if (ImGui::Button(shown("ℹ Help").c_str())) capture.show_hotkey_help = !capture.show_hotkey_help;
}

void input_binding_row(input::InputControllerPersistent& controller, KeyCaptureState& capture,
                       InputAction action) {
    ImGui::PushID(static_cast<int>(action));
    action_heading(input_action_text(action));
    if (capture.editing_input_action == action) {
        ImGui::TextColored(kCaptureColour, "%s", keys_label_or_prompt(capture.captured_keys).c_str());
    } else {
        ImGui::TextUnformatted(input_binding_label(controller.get(), action).c_str());
        ImGui::SameLine();
        if (ImGui::Button(shown("🖊 Edit").c_str())) start_input_edit(capture, action);
    }
    if (capture.editing_input_action == action)
        if (auto clicked = editing_row()) finish_input_edit(controller, capture, action, *clicked);
    ImGui::PopID();
}

void input_bindings_body(input::InputControllerPersistent& controller, KeyCaptureState& capture) {
    if (ImGui::CollapsingHeader("Sensitivity")) sensitivity_body(controller);
    ImGui::Separator();
    if (ImGui::CollapsingHeader("Instructions")) {
        ImGui::TextUnformatted("These key bindings will only work when you are in ArSpace");
        ImGui::TextUnformatted("Hold a display with Left Mouse and move to move it");
        ImGui::TextUnformatted("Hold a display with Right Mouse and move to rotate it");
        ImGui::TextUnformatted("Hold a display with Left/Right Mouse + KeyBindings to move/rotate it");
    }
    ImGui::Separator();
    ImGui::PushID("input_bindings");
    for (InputAction action : kInputActions) input_binding_row(controller, capture, action);
    ImGui::PopID();
    if (ImGui::Button(shown("🔄 Reset to Defaults").c_str())) (void)controller.revert_to_default();
}

}  // namespace

void key_bindings_headers(input::GlobalHotKeysPersistent& hotkeys,
                          input::InputControllerPersistent& controller, KeyCaptureState& capture) {
    ImGui::PushID("global_hotkeys");
    if (ImGui::CollapsingHeader("Global Hotkey Bindings")) hotkey_bindings_body(hotkeys, capture);
    ImGui::PopID();
    ImGui::Separator();
    ImGui::PushID("input_keys");
    if (ImGui::CollapsingHeader("Input Key Bindings")) input_bindings_body(controller, capture);
    ImGui::PopID();
}

}  // namespace skydeck::controller_ui
