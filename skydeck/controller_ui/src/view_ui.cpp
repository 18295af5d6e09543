// Head tracking and view: the glasses header, the curvature slider of a screen, the movement
// speeds and the immersive environments.
#include <imgui.h>

#include <string>

#include <fmt/format.h>

#include "engine/query.hpp"
#include "menu_ui.hpp"
#include "skydeck/scene_plugins/scene_setup.hpp"

namespace skydeck::controller_ui {

namespace {

bool slider(const char* label, float* value, float low, float high, const char* format = "%.3f") {
    return ImGui::SliderFloat(label, value, low, high, format, kSlider);
}

void fov_row(MenuParams& p) {
    float degrees = p.app_settings.get().camera_fov_angle;  // a copy, taken anew each frame
    if (slider("##fov", &degrees, 5.0f, 120.0f, "%.1f\xC2\xB0"))
        apply_camera_fov(degrees, p.app_settings, p.world, p.meshes);
    ImGui::SameLine();
    ImGui::TextUnformatted(fmt::format("{:.1f}\xC2\xB0", p.app_settings.get().camera_fov_angle).c_str());
    ImGui::SameLine();
    if (ImGui::Button(shown("🔄").c_str())) apply_camera_fov(45.0f, p.app_settings, p.world, p.meshes);
}

bool axis_sensitivity_row(const char* id, float& sensitivity, bool& invert, const char* invert_label) {
    ImGui::PushID(id);
    bool changed = slider("##sensitivity", &sensitivity, 0.0f, 5.0f);
    ImGui::SameLine();
    changed |= ImGui::Checkbox(invert_label, &invert);
    ImGui::PopID();
    return changed;
}

// Four sliders over a rotation; after a change the quaternion is made unit length again.
bool rotation_sliders(glm::quat& rotation) {
    glm::quat edited = rotation;
    bool changed = slider("x", &edited.x, -1.0f, 1.0f);
    ImGui::SameLine();
    changed |= slider("y", &edited.y, -1.0f, 1.0f);
    ImGui::SameLine();
    changed |= slider("z", &edited.z, -1.0f, 1.0f);
    ImGui::SameLine();
    changed |= slider("w", &edited.w, -1.0f, 1.0f);
    if (changed) rotation = normalized_or(edited, rotation);
    return changed;
}

bool scene_root_rotation_body(engine::Transform& transform) {
    ImGui::PushID("rotation");  // its x, y and z are not the position's
    ImGui::PushItemWidth(70.0f);
    bool changed = rotation_sliders(transform.rotation);
    ImGui::PopItemWidth();
    ImGui::PopID();
    return changed;
}

bool scene_root_body(engine::Transform& transform) {
    bool changed = false;
    ImGui::TextUnformatted("Scale");
    float scale = transform.scale.x;
    if (slider("##scale", &scale, 0.1f, 50.0f)) {
        transform.scale = glm::vec3(scale);
        changed = true;
    }
    ImGui::TextUnformatted("Position");
    ImGui::PushID("position");
    ImGui::PushItemWidth(90.0f);
    changed |= slider("x", &transform.translation.x, -40.0f, 40.0f);
    ImGui::SameLine();
    changed |= slider("y", &transform.translation.y, -40.0f, 40.0f);
    ImGui::SameLine();
    changed |= slider("z", &transform.translation.z, -40.0f, 40.0f);
    ImGui::PopItemWidth();
    ImGui::PopID();
    if (ImGui::CollapsingHeader("Rotation")) changed |= scene_root_rotation_body(transform);
    return changed;
}

}  // namespace

void glasses_section_body(MenuParams& p, glasses::GlassStatePersistent& glasses) {
    data::GlassState& g = glasses.get_mut();
    ImGui::TextUnformatted(("Glasses: " + g.name).c_str());
    if (ImGui::Checkbox("Pause 3DOF", &g.pause_3dof)) (void)glasses.save();
    ImGui::Separator();
    ImGui::TextUnformatted("Field of View (FOV)");
    fov_row(p);
    ImGui::TextUnformatted("Please adjust sensitivity based on fov changes");
    ImGui::Separator();
    bool changed = axis_sensitivity_row("yaw", g.yaw_sensitivity, g.invert_yaw, "Invert | Yaw");
    changed |= axis_sensitivity_row("pitch", g.pitch_sensitivity, g.invert_pitch, "Invert | Pitch");
    changed |= axis_sensitivity_row("roll", g.roll_sensitivity, g.invert_roll, "Invert | Roll");
    float all = g.glasses_sensitivity;
    if (slider("All", &all, 0.0f, 5.0f)) {
        set_all_sensitivities(g, all);
        changed = true;
    }
    if (changed) (void)glasses.save();
}

void curvature_slider(data::VideoRendererInfo& screen, engine::Assets<engine::Mesh>& meshes) {
    float curvature = screen.curvature;
    if (slider("Curvature", &curvature, 0.0f, 1.0f)) apply_curvature(screen, curvature, meshes);
}

void sensitivity_body(input::InputControllerPersistent& controller) {
    data::InputController& c = controller.get_mut();
    ImGui::PushID("sensitivity");  // the first slider has its header's label
    bool changed = slider("Sensitivity", &c.sensitivity, 0.2f, 5.0f);
    changed |= slider("Rotation Sensitivity", &c.rotation_sensitivity, 0.02f, 0.1f);
    changed |= slider("Walk Speed", &c.walk_speed, 1.0f, 10.0f);
    changed |= slider("Run Speed", &c.run_speed, 1.0f, 25.0f);
    ImGui::PopID();
    if (changed) (void)controller.save();
}

bool has_scene_roots(engine::World& world) {
    return engine::Query<engine::Entity, engine::With<scene_plugins::SceneComponent>,
                         engine::With<engine::Transform>>(world)
               .count() > 0;
}

void immersive_environment_header(ImmersiveScenePersistent& scene, engine::World& world) {
    if (!ImGui::CollapsingHeader(shown("💻 Immersive Environment").c_str())) return;
    for (auto [entity, root, transform] :
         engine::Query<engine::Entity, const scene_plugins::SceneComponent&, engine::Transform&>(world)) {
        // Two roots of one name get headers of one title; the entity tells them apart.
        ImGui::PushID(static_cast<int>(entity.index));
        if (ImGui::CollapsingHeader(root.name.c_str()) && scene_root_body(transform))
            store_scene_root(scene, root.name, transform);
        ImGui::PopID();
    }
}

}  // namespace skydeck::controller_ui
