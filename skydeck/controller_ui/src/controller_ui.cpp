#include "skydeck/controller_ui/controller_ui.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "base/log.hpp"
#include "engine/query.hpp"
#include "menu_ui.hpp"

namespace skydeck::controller_ui {

namespace {
constexpr const char* kTitle = "\xE2\x9A\x99";  // ⚙

// The menu takes the size of what it shows, growing as a header opens and shrinking as one
// closes, until its size is set otherwise (the user's resize grip or border, or any other call):
// from then on that size stays. Before the window begins, each frame; a new window fits itself.
void keep_menu_fitted() {
    static const ImGuiID kWidth = ImHashStr("menu fitted width"), kHeight = ImHashStr("menu fitted height"),
                         kKept = ImHashStr("menu size kept");
    ImGuiWindow* window = ImGui::FindWindowByName(kTitle);
    if (!window || window->Collapsed) return;
    ImGuiStorage& state = window->StateStorage;
    if (state.GetBool(kKept)) return;
    // The size the last fit gave; another size now was set by someone else.
    const ImVec2 fitted(state.GetFloat(kWidth, window->SizeFull.x),
                        state.GetFloat(kHeight, window->SizeFull.y));
    if (window->SizeFull.x != fitted.x || window->SizeFull.y != fitted.y) {
        state.SetBool(kKept, true);
        return;
    }
    // A size, not the toolkit's auto-fit, which would hold the resize grip off while it lasts.
    const ImVec2 fit = ImGui::CalcWindowNextAutoFitSize(window);
    state.SetFloat(kWidth, fit.x);
    state.SetFloat(kHeight, fit.y);
    if (fit.x != window->SizeFull.x || fit.y != window->SizeFull.y)
        ImGui::SetNextWindowSize(fit, ImGuiCond_Always);
}

}  // namespace

base::Result<void, std::string> app_menu(engine::World& world, engine::Commands commands) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (!context) return base::make_unexpected(std::string("primary UI context query: no context"));
    if (!context->WithinFrameScope)
        return base::make_unexpected(std::string("primary UI context query: no frame open"));

    auto* ui = world.get_resource<UiState>();
    auto* app_state = world.get_resource<data::AppState>();
    auto* meshes = world.get_resource<engine::Assets<engine::Mesh>>();
    auto* app_settings = world.get_resource<AppSettingsPersistent>();
    auto* immersive = world.get_resource<ImmersiveScenePersistent>();
    auto* hotkeys = world.get_resource<input::GlobalHotKeysPersistent>();
    auto* controller = world.get_resource<input::InputControllerPersistent>();
    auto* setups = world.get_resource<ArSpaceDisplaySetupPersistent>();
    // Like any system whose resources are not there yet: nothing this frame.
    if (!ui || !app_state || !meshes || !app_settings || !immersive || !hotkeys || !controller || !setups)
        return {};
    auto* glass_state = world.get_resource<glasses::GlassStatePersistent>();
    if (glass_state && !glass_state->is_loaded()) glass_state = nullptr;
    MenuParams p{world,       commands,   *ui,      *app_state,  *meshes, *app_settings,
                 glass_state, *immersive, *hotkeys, *controller, *setups};

    const auto& corner = app_settings->get().menu_position;
    ImGui::SetNextWindowPos(ImVec2(corner.first, corner.second), ImGuiCond_FirstUseEver);
    keep_menu_fitted();
    if (ImGui::Begin(kTitle)) menu_contents(p);
    ImVec2 position = ImGui::GetWindowPos();
    ImGui::End();
    store_menu_position(*app_settings, {position.x, position.y});
    return {};
}

void menu_contents(MenuParams& p) {
    if (ImGui::CollapsingHeader(shown("💻 Display").c_str())) display_section_body(p);
    ImGui::Separator();
    if (p.glass_state) {
        if (ImGui::CollapsingHeader(shown("👓 Glasses").c_str())) glasses_section_body(p, *p.glass_state);
        ImGui::Separator();
        if (ImGui::CollapsingHeader(shown("🔄 Calibration").c_str()))
            calibration_section_body(p.glass_state->get(), p.world);
    } else if (ImGui::CollapsingHeader(shown("👓 Glasses").c_str())) {
        ImGui::TextUnformatted("No glasses connected");
    }
    if (has_scene_roots(p.world)) {
        ImGui::Separator();
        immersive_environment_header(p.immersive_scene, p.world);
    }
    ImGui::Separator();
    key_bindings_headers(p.global_hotkeys, p.input_controller, p.ui.key_capture);
    ImGui::Separator();
    if (ImGui::CollapsingHeader("Advanced")) advanced_section_body(p.app_settings, p.world, p.commands);
    ImGui::Separator();
    exit_row(p.world);
}

void calibration_section_body(const data::GlassState& glasses, engine::World& world) {
    auto send = [&](glasses::FusionCommand command) { world.write_message(command); };
    switch (calibration_view(glasses)) {
        case CalibrationView::Calibrating:
            ImGui::TextUnformatted(shown_text("🔄 Calibrating... Keep glasses still!").c_str());
            ImGui::ProgressBar(calibration_fraction(glasses), ImVec2(-1.0f, 0.0f), "Progress");
            if (ImGui::Button("Stop Calibration")) send(glasses::FusionCommand::StopCalibration);
            break;
        case CalibrationView::Calibrated:
            if (ImGui::Button("Reset Calibration")) send(glasses::FusionCommand::ResetCalibration);
            ImGui::TextUnformatted("Press space as shortcut to calibrate");
            break;
        case CalibrationView::NotCalibrated:
            if (ImGui::Button("Calibrate")) send(glasses::FusionCommand::StartCalibration);
            ImGui::TextUnformatted("Press space as shortcut to calibrate");
            break;
    }
    if (ImGui::CollapsingHeader("Calibration Instructions")) {
        ImGui::TextUnformatted("2. Keep them completely still during calibration");
        ImGui::TextUnformatted("3. Avoid magnetic interference");
        ImGui::TextUnformatted("4. Calibration takes 5-10 seconds");
        ImGui::TextUnformatted("5. Repeat if results are unsatisfactory");
        ImGui::TextUnformatted("6. Apply calibration when satisfied");
    }
}

void advanced_section_body(AppSettingsPersistent& settings, engine::World& world,
                           engine::Commands& commands) {
    bool show = settings.get().show_system_info;
    if (ImGui::Checkbox("Show System Info", &show)) set_show_system_info(settings, show, world, commands);
}

void exit_row(engine::World& world) {
    if (ImGui::Button(shown("🚪 Exit").c_str())) world.write_message(engine::AppExit::success());
    ImGui::SameLine();
    ImGui::TextUnformatted("Version: 0.0.1");
}

void handle_keyboard_input(engine::Res<engine::ButtonInput<base::KeyId>> keys, engine::ResMut<UiState> ui) {
    for (const base::KeyId& key : keys->get_just_pressed())
        push_key_unique(ui->key_capture.captured_keys, key);
}

bool is_editing_binding(engine::Option<engine::Res<UiState>> ui) {
    return ui && is_editing(ui->key_capture);
}

void follow_saved_layouts(engine::Local<SavedLayoutsLook> look, engine::Res<engine::Time> time,
                          engine::ResMut<ArSpaceDisplaySetupPersistent> setups) {
    // A failed reload is logged once and the loaded layouts stay.
    if (look->timer.tick(time->delta()).just_finished()) (void)setups->reload_if_changed();
}

void ControllerUiPlugin::build(engine::App& app) {
    app.add_plugins(MenuToolkitPlugin{});
    app.add_systems(
        engine::UiPass,
        engine::system([](engine::World& world, engine::Commands commands, engine::Local<bool> reported) {
            auto drawn = app_menu(world, commands);
            // The engine has no error channel for systems: the first failure is
            // logged, repeats of it would only flood the log.
            if (!drawn && !*reported) {
                base::log::error(kTarget, "the control menu was not drawn: {}", drawn.error());
                *reported = true;
            }
        })
            .run_if(engine::resource_exists<input::GlobalHotKeysPersistent>())
            .named("app_menu"));
    app.add_systems(engine::Update, engine::system(follow_saved_layouts)
                                        .run_if(engine::resource_exists<ArSpaceDisplaySetupPersistent>())
                                        .named("follow_saved_layouts"));
    app.add_systems(engine::Update, engine::system(handle_keyboard_input)
                                        .run_if(engine::condition(is_editing_binding))
                                        .named("handle_keyboard_input"));
}

}  // namespace skydeck::controller_ui
