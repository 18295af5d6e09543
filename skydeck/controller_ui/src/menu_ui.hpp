#pragma once
// The menu's drawing routines; each runs inside the window, on the current UI context.
#include <imgui.h>

#include <string>
#include <string_view>

#include "engine/assets.hpp"
#include "engine/mesh.hpp"
#include "engine/system.hpp"
#include "engine/world.hpp"
#include "skydeck/controller_ui/menu_actions.hpp"

namespace skydeck::controller_ui {

// The log target of the menu's lines.
inline constexpr const char* kTarget = "skydeck::controller_ui";
// A slider keeps to its range, and a typed value stays as typed.
inline constexpr ImGuiSliderFlags kSlider = ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoRoundToFormat;

struct MenuParams {
    engine::World& world;
    engine::Commands& commands;
    UiState& ui;
    data::AppState& app_state;
    engine::Assets<engine::Mesh>& meshes;
    AppSettingsPersistent& app_settings;
    glasses::GlassStatePersistent* glass_state;  // only while glasses are connected
    ImmersiveScenePersistent& immersive_scene;
    input::GlobalHotKeysPersistent& global_hotkeys;
    input::InputControllerPersistent& input_controller;
    ArSpaceDisplaySetupPersistent& ar_space_display_setup;
};

void menu_contents(MenuParams& p);
void calibration_section_body(const data::GlassState& glasses, engine::World& world);
void advanced_section_body(AppSettingsPersistent& settings, engine::World& world, engine::Commands& commands);
void exit_row(engine::World& world);

void glasses_section_body(MenuParams& p, glasses::GlassStatePersistent& glasses);
void curvature_slider(data::VideoRendererInfo& screen, engine::Assets<engine::Mesh>& meshes);
void sensitivity_body(input::InputControllerPersistent& controller);
void immersive_environment_header(ImmersiveScenePersistent& scene, engine::World& world);
bool has_scene_roots(engine::World& world);

void key_bindings_headers(input::GlobalHotKeysPersistent& hotkeys,
                          input::InputControllerPersistent& controller, KeyCaptureState& capture);

void display_section_body(MenuParams& p);

// ---- labels the font can show

// The label as drawn: characters beyond the toolkit's 16-bit range become the menu font's
// stand-in glyphs; the widget's identity stays the label itself.
std::string shown(std::string_view label);
// The same for plain text (no identity part).
std::string shown_text(std::string_view text);
// Adds the symbol and emoji glyphs of the menu's labels to the toolkit's default font; needs the
// font atlas not yet uploaded.
void add_menu_glyphs();

}  // namespace skydeck::controller_ui
