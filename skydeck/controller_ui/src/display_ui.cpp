// The "Display" header: the screens with their remove, copy, curvature and placement controls,
// the add-display row, layouts, display control and the rearranging buttons.
#include <imgui.h>
#include <imgui_stdlib.h>

#include <string>

#include "base/out.hpp"
#include "engine/query.hpp"
#include "menu_ui.hpp"
#include "skydeck/data/triggers.hpp"

namespace skydeck::controller_ui {

namespace {

void send(engine::World& world, records::ClientMessage message) {
    world.write_message(std::move(message));
}

void display_body(MenuParams& p, data::VideoRendererInfo& info, engine::Transform& transform) {
    if (ImGui::Button(shown("🗑 Remove").c_str()))
        send(p.world, records::ClientMessage::remove_display(info.rendering_window));
    ImGui::SameLine();
    if (ImGui::Button("Copy")) send(p.world, records::ClientMessage::copy_display(info.rendering_window));
    curvature_slider(info, p.meshes);
    if (!ImGui::CollapsingHeader("Position & Rotation")) return;
    ImGui::PushItemWidth(70.0f);
    ImGui::PushID("position");
    ImGui::TextUnformatted("Position");
    for (int axis = 0; axis < 3; ++axis) {
        static constexpr const char* kAxes[] = {"x", "y", "z"};
        ImGui::SameLine();
        ImGui::SliderFloat(kAxes[axis], &transform.translation[axis], -20.0f, 20.0f, "%.3f", kSlider);
    }
    ImGui::PopID();
    ImGui::PushID("rotation");
    ImGui::TextUnformatted("Rotation");
    glm::quat edited = transform.rotation;
    bool turned = false;
    float* parts[] = {&edited.x, &edited.y, &edited.z, &edited.w};
    static constexpr const char* kParts[] = {"x", "y", "z", "w"};
    for (int i = 0; i < 4; ++i) {
        ImGui::SameLine();
        turned |= ImGui::SliderFloat(kParts[i], parts[i], -1.0f, 1.0f, "%.3f", kSlider);
    }
    if (turned) transform.rotation = normalized_or(edited, transform.rotation);
    ImGui::PopID();
    ImGui::PopItemWidth();
}

void display_size_row(UiState& ui) {
    if (ui.resolution_preset == kCustomResolutionPreset) {
        ImGui::SetNextItemWidth(60.0f);
        ImGui::InputTextWithHint("##display_width", "Width", &ui.display_width);
        ImGui::SameLine();
        ImGui::TextUnformatted("x");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(60.0f);
        ImGui::InputTextWithHint("##display_height", "Height", &ui.display_height);
    }
    if (!ImGui::BeginCombo("##resolution_preset", resolution_preset_label(ui.resolution_preset).c_str()))
        return;
    std::optional<std::uint8_t> chosen;
    if (ImGui::Selectable("Custom", ui.resolution_preset == kCustomResolutionPreset))
        chosen = kCustomResolutionPreset;
    for (std::uint8_t i = 0; i < kResolutionPresetCount; ++i)
        if (ImGui::Selectable(resolution_preset_label(i).c_str(), ui.resolution_preset == i)) chosen = i;
    ImGui::EndCombo();
    if (chosen) choose_resolution_preset(ui, *chosen);
}

void add_display_row(MenuParams& p) {
    if (ImGui::Button(shown("➕ Add Display").c_str()))
        if (auto request = add_display_request(p.ui, p.commands)) send(p.world, std::move(*request));
    ImGui::SameLine();
    if (ImGui::Button(shown("🗑 Remove All").c_str()))
        send(p.world, records::ClientMessage::of(records::ClientMessage::Kind::RemoveAllDisplays));
}

void manage_displays_body(MenuParams& p) {
    for (auto [entity, info, transform] :
         engine::Query<engine::Entity, data::VideoRendererInfo&, engine::Transform&>(p.world)) {
        ImGui::PushID(static_cast<int>(entity.index));
        std::string title =
            info.rendering_window.friendly_name + " (" + std::to_string(info.rendering_window.id) + ")";
        if (ImGui::CollapsingHeader(title.c_str())) display_body(p, info, transform);
        ImGui::PopID();
    }
    display_size_row(p.ui);
    add_display_row(p);
}

void display_setup_row(MenuParams& p) {
    if (ImGui::Button(shown("⌨ Reset Displays").c_str())) p.commands.trigger(data::ResetDisplaysTrigger{});
    ImGui::SameLine();
    if (ImGui::Button(shown("⌨ Sync Displays Positions").c_str()))
        p.commands.trigger(data::SyncDisplayPositionsTrigger{});
}

}  // namespace

void display_section_body(MenuParams& p) {
    if (ImGui::CollapsingHeader(shown("💻 Manage Displays").c_str())) manage_displays_body(p);
    ImGui::Separator();
    ImGui::InputTextWithHint("##layout_name", "Enter Layout Setup Name", &p.ui.layout_name);
    if (ImGui::Button("Save")) save_display_layout(p.ar_space_display_setup, p.ui.layout_name, p.world);
    ImGui::TextUnformatted("Save display layout to use this setup later");
    ImGui::Separator();
    ImGui::Checkbox("Enable display control", &p.app_state.display_control);
    ImGui::TextUnformatted("Allow controlling displays with mouse and keyboard");
    ImGui::Separator();
    display_setup_row(p);
    ImGui::Separator();
    if (auto keys = p.input_controller.get().keys_for(data::InputAction::Recenter))
        ImGui::TextUnformatted(
            shown_text("🔄 Press " + keys_label(*keys) + " to recenter the displays").c_str());
    ImGui::TextUnformatted(shown_text("⌨ Press 1 to 9 to recenter specific display").c_str());
}

}  // namespace skydeck::controller_ui
