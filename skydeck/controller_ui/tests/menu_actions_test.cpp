// The menu's actions and texts, without drawing.
#include "skydeck/controller_ui/menu_actions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "base/log.hpp"
#include "base/out.hpp"
#include "common_qov/persistent_init.hpp"
#include "common_qov/storage_manager.hpp"
#include "engine/query.hpp"
#include "skydeck/controller_ui/controller_ui.hpp"
#include "skydeck/data/triggers.hpp"
#include "skydeck/scene_plugins/scene_setup.hpp"
#include "testsupport/temp_env.hpp"

namespace skydeck::controller_ui {
namespace {

using base::HookButton;
using base::KeyCode;
using base::KeyId;
using data::InputAction;
using hotkey::HotkeyAction;

std::string file_text(const std::string& name) {
    std::ifstream in(common_qov::storage_file_path(name));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

template <class T>
T reread(const std::string& name, const T& default_value) {
    return common_qov::init_persistent(name, default_value).get();
}

// A world with a command queue, as a system sees it.
struct Scene {
    engine::World world;
    engine::CommandQueue queue;
    engine::Commands commands{world, queue};
    std::vector<std::string> popups;
    Scene() {
        world.add_observer([this](engine::On<data::ShowPopupTrigger> t) { popups.push_back(t->text); });
    }
    void apply() { world.apply(queue); }
};

class MenuActions : public ::testing::Test {
  protected:
    testsupport::TempEnv env;
    base::out::CaptureLines lines;
};

TEST_F(MenuActions, MenuPositionIsSavedOnlyWhenTheCornerMoved) {
    auto settings = common_qov::init_persistent("app_settings", data::AppSettings{});
    base::log::Capture log;
    EXPECT_FALSE(store_menu_position(settings, {50.0f, 50.0f}));
    EXPECT_TRUE(log.records().empty());
    EXPECT_TRUE(store_menu_position(settings, {50.0f, 50.5f}));
    EXPECT_EQ(reread("app_settings", data::AppSettings{}).menu_position, (std::pair{50.0f, 50.5f}));
}

TEST_F(MenuActions, CalibrationStateAndBar) {
    struct Case {
        bool calibrating, calibrated;
        std::optional<float> progress;
        CalibrationView view;
        float fraction;
    };
    const Case cases[] = {
        {false, false, std::nullopt, CalibrationView::NotCalibrated, 0.0f},
        {false, true, std::nullopt, CalibrationView::Calibrated, 0.0f},
        {true, true, std::nullopt, CalibrationView::Calibrating, 0.0f},
        {true, false, 0.25f, CalibrationView::Calibrating, 0.25f},
        {true, false, 1.5f, CalibrationView::Calibrating, 1.0f},
        {true, false, -0.5f, CalibrationView::Calibrating, 0.0f},
        {true, false, std::nanf(""), CalibrationView::Calibrating, 0.0f},
    };
    for (const Case& c : cases) {
        data::GlassState g;
        g.is_calibrating = c.calibrating;
        g.is_calibrated = c.calibrated;
        g.calibration_progress = c.progress;
        EXPECT_EQ(calibration_view(g), c.view);
        EXPECT_EQ(calibration_fraction(g), c.fraction);
    }
}

TEST_F(MenuActions, UntickingSystemInfoDespawnsItsTextAndPersists) {
    data::AppSettings shown;
    shown.show_system_info = true;
    auto settings = common_qov::init_persistent("app_settings", shown);
    Scene s;
    s.world.spawn(scene_plugins::SystemInfoText{});
    s.world.spawn(scene_plugins::SystemInfoText{});
    engine::Entity other = s.world.spawn(engine::Transform{});
    set_show_system_info(settings, false, s.world, s.commands);
    s.apply();
    EXPECT_EQ((engine::Query<engine::Entity, engine::With<scene_plugins::SystemInfoText>>(s.world).count()),
              0u);
    EXPECT_TRUE(s.world.is_alive(other));
    EXPECT_FALSE(reread("app_settings", data::AppSettings{}).show_system_info);
    set_show_system_info(settings, true, s.world, s.commands);
    EXPECT_TRUE(reread("app_settings", data::AppSettings{}).show_system_info);
}

TEST_F(MenuActions, CurvatureRewritesTheMeshUnderItsHandle) {
    engine::Assets<engine::Mesh> meshes;
    data::VideoRendererInfo screen;
    screen.world_width = 6.0f;
    screen.world_height = 3.375f;
    screen.mesh = meshes.add(data::create_curved_screen_mesh(6.0f, 3.375f, 0.0f));
    apply_curvature(screen, 0.5f, meshes);
    EXPECT_EQ(screen.curvature, 0.5f);
    EXPECT_EQ(meshes.revision(screen.mesh), 1u);
    EXPECT_EQ(meshes.at(screen.mesh).positions,
              data::create_curved_screen_mesh(6.0f, 3.375f, 0.5f).positions);

    data::VideoRendererInfo gone = screen;
    gone.mesh = engine::Handle<engine::Mesh>{9999};
    apply_curvature(gone, 0.75f, meshes);
    EXPECT_EQ(gone.curvature, 0.75f);
    EXPECT_FALSE(meshes.contains(gone.mesh));
}

TEST_F(MenuActions, FieldOfViewReachesCamerasScreensAndTheFile) {
    auto settings = common_qov::init_persistent("app_settings", data::AppSettings{});
    Scene s;
    engine::Assets<engine::Mesh> meshes;
    engine::Entity camera =
        s.world.spawn(engine::Camera{}, engine::Camera3d{}, engine::PerspectiveProjection{});
    data::VideoRendererInfo screen;
    screen.rendering_window.width = 1920;
    screen.rendering_window.height = 1080;
    screen.world_width = 6.0f;
    screen.world_height = 3.375f;
    screen.mesh = meshes.add(data::create_curved_screen_mesh(6.0f, 3.375f, 0.0f));
    engine::Entity shown = s.world.spawn(screen);
    apply_camera_fov(90.0f, settings, s.world, meshes);
    EXPECT_EQ(s.world.component<engine::PerspectiveProjection>(camera).fov, 90.0f * 0.017453292f);
    const auto& resized = s.world.component<data::VideoRendererInfo>(shown);
    EXPECT_FLOAT_EQ(resized.world_width, 12.0f);
    EXPECT_FLOAT_EQ(resized.world_height, 6.75f);
    EXPECT_EQ(meshes.revision(screen.mesh), 1u);
    EXPECT_EQ(reread("app_settings", data::AppSettings{}).camera_fov_angle, 90.0f);
}

TEST_F(MenuActions, AllSensitivityLeavesInversions) {
    data::GlassState g;
    g.invert_pitch = true;
    g.yaw_sensitivity = 0.5f;
    set_all_sensitivities(g, 2.0f);
    EXPECT_EQ(g.yaw_sensitivity, 2.0f);
    EXPECT_EQ(g.pitch_sensitivity, 2.0f);
    EXPECT_EQ(g.roll_sensitivity, 2.0f);
    EXPECT_EQ(g.glasses_sensitivity, 2.0f);
    EXPECT_TRUE(g.invert_pitch);
    EXPECT_FALSE(g.invert_yaw);
}

TEST_F(MenuActions, RotationSlidersKeepAUnitQuaternion) {
    glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);
    glm::quat turned = normalized_or(glm::quat(1.0f, 1.0f, 0.0f, 0.0f), identity);  // w 1, x 1
    EXPECT_NEAR(turned.x, 0.70710677f, 1e-6f);
    EXPECT_NEAR(turned.w, 0.70710677f, 1e-6f);
    EXPECT_EQ(turned.y, 0.0f);
    EXPECT_EQ(normalized_or(glm::quat(0.0f, 0.0f, 0.0f, 0.0f), turned), turned);
    EXPECT_EQ(normalized_or(glm::quat(std::nanf(""), 0.0f, 0.0f, 0.0f), turned), turned);
}

TEST_F(MenuActions, SceneRootTransformIsStoredUnderItsName) {
    auto scene = common_qov::init_persistent("immersive_scene", data::ImmersiveScene{});
    engine::Transform t = engine::Transform::from_xyz(1.0f, 2.0f, 3.0f);
    t.scale = glm::vec3(4.0f);
    store_scene_root(scene, "Room", t);
    t.translation.x = -1.0f;
    store_scene_root(scene, "Room", t);
    auto stored = reread("immersive_scene", data::ImmersiveScene{});
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.at("Room").translation.x, -1.0f);
    EXPECT_EQ(stored.at("Room").scale.z, 4.0f);
}

TEST_F(MenuActions, KeyTexts) {
    EXPECT_EQ(keys_label({KeyId{KeyCode::SuperLeft}, KeyId{KeyCode::KeyE}}), "SuperLeft + KeyE");
    EXPECT_EQ(keys_label({}), "");
    EXPECT_EQ(keys_label_or_prompt({}), "Press keys...");
    EXPECT_EQ(keys_label_or_prompt({KeyId{KeyCode::Digit1}}), "Digit1");
    EXPECT_EQ(key_name(KeyId::unidentified({base::NativeKeyId::Kind::Windows, 65})), "Windows(65)");
    EXPECT_EQ(key_name(KeyId::unidentified({})), "Unidentified");
}

TEST_F(MenuActions, MouseShortcutTexts) {
    struct Case {
        std::optional<HookButton> button;
        const char* label;
        const char* debug;
    };
    const Case cases[] = {
        {std::nullopt, "Not set", "None"},
        {HookButton{HookButton::Kind::Left}, "Left Mouse Button", "Some(Left)"},
        {HookButton{HookButton::Kind::Middle}, "Middle Mouse Button", "Some(Middle)"},
        {HookButton{HookButton::Kind::Unknown, 3}, "Mouse Button: 3", "Some(Unknown(3))"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mouse_shortcut_label(c.button), c.label);
        EXPECT_EQ(mouse_shortcut_debug(c.button), c.debug);
    }
    const auto& choices = mouse_shortcut_choices();
    ASSERT_EQ(choices.size(), 11u);
    EXPECT_STREQ(choices[6].entry, "Other (3)");
    EXPECT_EQ(choices[6].value, (HookButton{HookButton::Kind::Unknown, 3}));
    EXPECT_FALSE(choices[10].value.has_value());
}

TEST_F(MenuActions, ChoosingAMouseShortcutPrintsAndSavesOnlyChanges) {
    auto hotkeys = common_qov::init_persistent("global_keybindings", input::default_global_hotkeys());
    EXPECT_TRUE(
        choose_mouse_shortcut(hotkeys, HotkeyAction::Recenter, HookButton{HookButton::Kind::Unknown, 3}));
    EXPECT_TRUE(lines.contains("Mouse shortcut changed to: Some(Unknown(3))"));
    lines.clear();
    EXPECT_FALSE(
        choose_mouse_shortcut(hotkeys, HotkeyAction::Recenter, HookButton{HookButton::Kind::Unknown, 3}));
    EXPECT_TRUE(lines.lines().empty());
    auto stored = reread("global_keybindings", hotkey::GlobalHotKeys{});
    EXPECT_EQ(stored.mouse_shortcuts.at(HotkeyAction::Recenter), (HookButton{HookButton::Kind::Unknown, 3}));
    EXPECT_TRUE(choose_mouse_shortcut(hotkeys, HotkeyAction::BackToArSpace, std::nullopt));
    EXPECT_TRUE(lines.contains("Mouse shortcut changed to: None"));
}

TEST_F(MenuActions, HotkeyEditorButtons) {
    auto hotkeys = common_qov::init_persistent("global_keybindings", input::default_global_hotkeys());
    KeyCaptureState capture;
    start_hotkey_edit(capture, HotkeyAction::Recenter);
    start_input_edit(capture, InputAction::Run);
    push_key_unique(capture.captured_keys, KeyCode::ControlLeft);
    push_key_unique(capture.captured_keys, KeyCode::KeyR);
    push_key_unique(capture.captured_keys, KeyCode::ControlLeft);
    finish_hotkey_edit(hotkeys, capture, HotkeyAction::Recenter, EditButton::Save);
    EXPECT_EQ(capture, KeyCaptureState{});  // both editors end
    EXPECT_EQ(hotkey_binding_label(hotkeys.get(), HotkeyAction::Recenter), "ControlLeft + KeyR");
    EXPECT_EQ(
        hotkey_binding_label(reread("global_keybindings", hotkey::GlobalHotKeys{}), HotkeyAction::Recenter),
        "ControlLeft + KeyR");

    start_hotkey_edit(capture, HotkeyAction::BringAppToCurrentDisplay);
    finish_hotkey_edit(hotkeys, capture, HotkeyAction::BringAppToCurrentDisplay, EditButton::Save);
    EXPECT_EQ(hotkey_binding_label(hotkeys.get(), HotkeyAction::BringAppToCurrentDisplay),
              "");  // bound, empty

    start_hotkey_edit(capture, HotkeyAction::BackToArSpace);
    push_key_unique(capture.captured_keys, KeyCode::KeyQ);
    finish_hotkey_edit(hotkeys, capture, HotkeyAction::BackToArSpace, EditButton::Cancel);
    EXPECT_EQ(hotkey_binding_label(hotkeys.get(), HotkeyAction::BackToArSpace), "SuperLeft + KeyE");

    start_hotkey_edit(capture, HotkeyAction::BackToArSpace);
    finish_hotkey_edit(hotkeys, capture, HotkeyAction::BackToArSpace, EditButton::Clear);
    EXPECT_EQ(hotkey_binding_label(hotkeys.get(), HotkeyAction::BackToArSpace), "Not set");
    const std::string text = file_text("global_keybindings");
    auto hotkeys_member = text.substr(0, text.find("mouse_shortcuts"));
    EXPECT_EQ(hotkeys_member.find("BackToArSpace"), std::string::npos) << text;
}

TEST_F(MenuActions, SceneKeyEditorKeepsBindingOnEmptySave) {
    auto controller = common_qov::init_persistent("ar_space_keybindings", input::default_input_controller());
    KeyCaptureState capture;
    start_input_edit(capture, InputAction::Forward);
    finish_input_edit(controller, capture, InputAction::Forward, EditButton::Save);
    EXPECT_EQ(input_binding_label(controller.get(), InputAction::Forward), "KeyW");

    start_input_edit(capture, InputAction::Forward);
    push_key_unique(capture.captured_keys, KeyCode::ArrowUp);
    finish_input_edit(controller, capture, InputAction::Forward, EditButton::Save);
    EXPECT_EQ(
        input_binding_label(reread("ar_space_keybindings", data::InputController{}), InputAction::Forward),
        "ArrowUp");

    start_input_edit(capture, InputAction::Recenter);
    finish_input_edit(controller, capture, InputAction::Recenter, EditButton::Clear);
    EXPECT_EQ(input_binding_label(controller.get(), InputAction::Recenter), "Not set");
    EXPECT_FALSE(
        reread("ar_space_keybindings", data::InputController{}).keys_for(InputAction::Recenter).has_value());
}

TEST_F(MenuActions, ActionTexts) {
    EXPECT_STREQ(hotkey_action_text(HotkeyAction::BringAppToCurrentDisplay).name,
                 "Bring App To CurrentDisplay");
    EXPECT_STREQ(input_action_text(InputAction::Back).description, "Move backward");
    EXPECT_STREQ(input_action_text(InputAction::SyncDisplaysPositions).description,
                 "Sync Displays Positions of ArSpace and System");
}

TEST_F(MenuActions, ResolutionPresets) {
    EXPECT_EQ(resolution_preset_label(0), "1920x1080");
    EXPECT_EQ(resolution_preset_label(3), "1366x768");
    EXPECT_EQ(resolution_preset_label(7), "800x600");
    EXPECT_EQ(resolution_preset_label(8), "Custom");
    UiState ui;
    choose_resolution_preset(ui, 3);
    EXPECT_EQ(ui.resolution_preset, 3);
    EXPECT_EQ(ui.display_width, "1366");
    EXPECT_EQ(ui.display_height, "768");
    EXPECT_TRUE(lines.contains("Display size changed to: 1366x768"));
    ui.display_width = "2560";
    choose_resolution_preset(ui, kCustomResolutionPreset);
    EXPECT_EQ(ui.display_width, "1920");
    EXPECT_EQ(ui.display_height, "1080");
    EXPECT_TRUE(lines.contains("Display size changed to: Custom"));
}

TEST_F(MenuActions, DisplaySizeTexts) {
    struct Case {
        const char* text;
        std::optional<float> value;
    };
    const Case cases[] = {
        {"1920", 1920.0f},       {"+1280.5", 1280.5f},
        {"0.5", 0.5f},           {"1920px", std::nullopt},
        {" 1920", std::nullopt}, {"1920 ", std::nullopt},
        {"", std::nullopt},      {"-", std::nullopt},
        {".", std::nullopt},     {"1.2.3", std::nullopt},
        {"1e3", std::nullopt},   {"inf", std::nullopt},
        {"nan", std::nullopt},   {"0", std::nullopt},
        {"-1920", std::nullopt}, {"999999999999999999999999999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_display_size(c.text), c.value) << c.text;
    EXPECT_EQ(display_number(1920.0f), "1920");
    EXPECT_EQ(display_number(1080.5f), "1080.5");
    EXPECT_EQ(display_number(0.1f), "0.1");
    EXPECT_EQ(display_number(1e10f), "10000000000");
}

TEST_F(MenuActions, AddDisplayRequest) {
    Scene s;
    UiState ui;
    auto request = add_display_request(ui, s.commands);
    ASSERT_TRUE(request);
    EXPECT_EQ(*request, records::ClientMessage::add_display(1920.0f, 1080.0f));
    EXPECT_TRUE(lines.contains("Adding display: 1920x1080"));

    ui.display_width = "1920px";
    ui.display_height = "";
    EXPECT_FALSE(add_display_request(ui, s.commands));
    ui.display_width = "1366";
    EXPECT_FALSE(add_display_request(ui, s.commands));
    s.apply();
    EXPECT_EQ(s.popups, (std::vector<std::string>{"Invalid width", "Invalid height"}));
}

TEST_F(MenuActions, SavingALayoutReloadsThenStoresEveryScreen) {
    auto setups = common_qov::load_display_setups();
    Scene s;
    data::VideoRendererInfo a;
    a.rendering_window.id = 7;
    a.curvature = 0.25f;
    data::VideoRendererInfo b;
    b.rendering_window.id = 3;
    s.world.spawn(a, engine::Transform::from_xyz(-2.5f, 0.0f, -5.0f));
    s.world.spawn(b, engine::Transform::from_xyz(4.0f, 1.0f, 0.0f));
    // The UI app wrote a layout meanwhile; the save keeps it.
    {
        auto other = common_qov::load_display_setups();
        (void)other.update([](common_qov::ArSpaceDisplaySetup& v) { v.setups["Theirs"] = {}; });
    }
    save_display_layout(setups, "Desk", s.world);
    auto stored = common_qov::load_display_setups().get();
    ASSERT_EQ(stored.setups.size(), 2u);
    const auto& desk = stored.setups.at("Desk");
    ASSERT_EQ(desk.size(), 2u);
    EXPECT_EQ(desk[0].rendering_window.id, 7u);
    EXPECT_EQ(desk[0].curvature, 0.25f);
    EXPECT_EQ(desk[0].transform.translation.z, -5.0f);
    EXPECT_EQ(desk[0].transform.rotation.w, 1.0f);
    EXPECT_EQ(desk[1].rendering_window.id, 3u);

    // The same name again replaces it; an empty scene stores an empty list under an empty name.
    engine::World empty;
    save_display_layout(setups, "Desk", empty);
    save_display_layout(setups, "", empty);
    stored = common_qov::load_display_setups().get();
    EXPECT_TRUE(stored.setups.at("Desk").empty());
    EXPECT_TRUE(stored.setups.at("").empty());
}

}  // namespace
}  // namespace skydeck::controller_ui
