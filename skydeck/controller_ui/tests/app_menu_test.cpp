// The menu in the composed renderer, drawn headless through the UI pass: the pointer is moved
// and pressed through the toolkit's input, the way a user's would be.
#include "skydeck/controller_ui/controller_ui.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>

#include "../../main/tests/fixture.hpp"
#include "common_qov/persistent_init.hpp"
#include "skydeck/scene_plugins/resources.hpp"
#include "skydeck/scene_plugins/scene_setup.hpp"
#include "skydeck/scene_plugins/ui_connector.hpp"

namespace skydeck::controller_ui {
namespace {

using namespace std::chrono_literals;

constexpr const char* kMenu = "\xE2\x9A\x99";

// A widget's identity as the toolkit hashes it: the window's, then each pushed part.
ImGuiID widget_id(std::initializer_list<std::string> path) {
    ImGuiWindow* window = ImGui::FindWindowByName(kMenu);
    ImGuiID id = window ? window->ID : 0;
    for (const std::string& part : path) id = ImHashStr(part.c_str(), 0, id);
    return id;
}
ImGuiID int_id(ImGuiID seed, int n) {
    return ImHashData(&n, sizeof(n), seed);
}

struct Menu {
    testing::Renderer r{{}, {}, {}, 16ms};

    std::optional<engine::AppExit> frame() { return r.app.run_frames(1); }
    ImGuiWindow* window() { return ImGui::FindWindowByName(kMenu); }
    AppSettingsPersistent& settings() { return r.world().resource<AppSettingsPersistent>(); }
    void pointer(glm::vec2 at, bool down) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(at.x, at.y);
        io.MouseDown[0] = down;
    }
    // Room for the opened headers, so everything drawn can be reached.
    void enlarge() {
        ImGui::SetWindowSize(kMenu, ImVec2(900.0f, 660.0f));
        frame();
    }
    // Moves the pointer over the window until the widget is under it.
    std::optional<glm::vec2> find(ImGuiID id) {
        ImGuiWindow* w = window();
        if (!w) return std::nullopt;
        const ImVec2 pos = w->Pos, size = w->Size;
        for (float y = pos.y + 2.0f; y < pos.y + size.y; y += 5.0f)
            for (float x = 20.0f; x < size.x && x < 700.0f; x += 25.0f) {
                pointer({pos.x + x, y}, false);
                frame();
                if (GImGui->HoveredId == id) return glm::vec2(pos.x + x, y);
            }
        return std::nullopt;
    }
    std::optional<engine::AppExit> click_at(glm::vec2 at) {
        pointer(at, true);
        frame();
        pointer(at, false);
        auto exit = frame();
        pointer({1270.0f, 710.0f}, false);  // away, so nothing stays hovered
        return exit;
    }
    bool click(ImGuiID id) {
        auto at = find(id);
        if (!at) return false;
        click_at(*at);
        return true;
    }
    void press(base::KeyCode key) {
        r.world().write_message(engine::KeyboardInput{key, engine::ButtonState::Pressed, engine::Entity{}});
        frame();
        r.world().write_message(engine::KeyboardInput{key, engine::ButtonState::Released, engine::Entity{}});
        frame();
    }
};

TEST(AppMenu, OpensAtTheStoredCornerAndSavesOnlyAMove) {
    Menu m;
    m.settings().get_mut().menu_position = {120.0f, 80.0f};  // as a previous run left it
    m.frame();
    ImGuiWindow* w = m.window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Pos.x, 120.0f);
    EXPECT_EQ(w->Pos.y, 80.0f);

    base::log::Capture log;
    for (int i = 0; i < 3; ++i) m.frame();
    for (const auto& record : log.records())
        EXPECT_EQ(record.message.find("saved new app_settings"), std::string::npos) << "no move, no save";

    // Drag the title bar by (100, 60).
    m.pointer({130.0f, 88.0f}, false);
    m.frame();
    m.pointer({130.0f, 88.0f}, true);
    m.frame();
    m.pointer({230.0f, 148.0f}, true);
    m.frame();
    m.frame();
    m.pointer({230.0f, 148.0f}, false);
    m.frame();
    EXPECT_EQ(m.settings().get().menu_position, (std::pair{220.0f, 140.0f}));
    auto stored = common_qov::init_persistent("app_settings", data::AppSettings{}).get();
    EXPECT_EQ(stored.menu_position, (std::pair{220.0f, 140.0f}));
}

// Everything the menu draws is inside it: as wide as its widest row and, with no scroll bar, as
// tall as its rows.
::testing::AssertionResult shows_all(ImGuiWindow* w) {
    const ImGuiStyle& style = ImGui::GetStyle();
    if (w->ScrollbarY || w->ContentSizeIdeal.x + 2.0f * style.WindowPadding.x > w->Size.x)
        return ::testing::AssertionFailure()
               << "content " << w->ContentSizeIdeal.x << "x" << w->ContentSizeIdeal.y
               << " cut by a window of " << w->Size.x << "x" << w->Size.y;
    return ::testing::AssertionSuccess();
}

// The menu opens at the size of what it shows and follows its headers as they open and close,
// until the user gives it a size of their own with its resize grip: that size then stays.
TEST(AppMenu, TakesTheSizeOfWhatItShowsUntilTheUserSizesIt) {
    Menu m;
    for (int i = 0; i < 3; ++i) m.frame();
    ImGuiWindow* w = m.window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(shows_all(w));
    const ImVec2 closed = w->Size;

    const ImGuiID hotkeys = widget_id({"global_hotkeys", "Global Hotkey Bindings"});
    ASSERT_TRUE(m.click(hotkeys));
    for (int i = 0; i < 3; ++i) m.frame();
    EXPECT_GT(w->Size.x, closed.x);
    EXPECT_GT(w->Size.y, closed.y);
    EXPECT_TRUE(shows_all(w));
    ASSERT_TRUE(m.click(hotkeys));  // closed again
    for (int i = 0; i < 3; ++i) m.frame();
    EXPECT_EQ(w->Size.x, closed.x);
    EXPECT_EQ(w->Size.y, closed.y);

    // The grip in the bottom right corner, dragged by (120, 90).
    const glm::vec2 grip{w->Pos.x + w->Size.x - 3.0f, w->Pos.y + w->Size.y - 3.0f};
    m.pointer(grip, false);
    m.frame();
    m.pointer(grip, true);
    m.frame();
    m.pointer(grip + glm::vec2(120.0f, 90.0f), true);
    m.frame();
    m.frame();
    m.pointer(grip + glm::vec2(120.0f, 90.0f), false);
    m.frame();
    const ImVec2 sized = w->Size;
    EXPECT_EQ(sized.x, closed.x + 120.0f);
    EXPECT_EQ(sized.y, closed.y + 90.0f);
    ASSERT_TRUE(m.click(hotkeys));
    for (int i = 0; i < 3; ++i) m.frame();
    EXPECT_EQ(w->Size.x, sized.x) << "the user's size stays";
    EXPECT_EQ(w->Size.y, sized.y);
}

TEST(AppMenu, NoContextIsAnError) {
    Menu m;
    m.frame();
    ImGuiContext* context = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(nullptr);
    engine::CommandQueue queue;
    auto drawn = app_menu(m.r.world(), engine::Commands(m.r.world(), queue));
    ImGui::SetCurrentContext(context);
    ASSERT_FALSE(drawn);
    EXPECT_NE(drawn.error().find("context"), std::string::npos);
}

TEST(AppMenu, SystemInfoToggleAndExit) {
    Menu m;
    m.frame();
    m.enlarge();
    ASSERT_TRUE(m.click(widget_id({"Advanced"})));
    ImGuiID checkbox = widget_id({"Show System Info"});
    ASSERT_TRUE(m.click(checkbox));
    EXPECT_TRUE(m.settings().get().show_system_info);
    m.frame();
    EXPECT_EQ(m.r.count<scene_plugins::SystemInfoText>(), 1u);  // the shell shows it while set
    ASSERT_TRUE(m.click(checkbox));
    EXPECT_FALSE(m.settings().get().show_system_info);
    EXPECT_EQ(m.r.count<scene_plugins::SystemInfoText>(), 0u);
    EXPECT_FALSE(common_qov::init_persistent("app_settings", data::AppSettings{}).get().show_system_info);

    auto exit_at = m.find(widget_id({"###\xF0\x9F\x9A\xAA Exit"}));
    ASSERT_TRUE(exit_at);
    EXPECT_EQ(m.click_at(*exit_at), engine::AppExit::success());
}

TEST(AppMenu, CalibrationFollowsTheGlasses) {
    Menu m;
    m.frame();
    m.enlarge();
    const ImGuiID calibration = widget_id({"###\xF0\x9F\x94\x84 Calibration"});
    EXPECT_TRUE(m.find(widget_id({"###\xF0\x9F\x91\x93 Glasses"})));
    EXPECT_FALSE(m.find(calibration)) << "no glasses, no calibration header";

    data::GlassState glasses;
    glasses.name = "air";
    m.r.world().insert_resource(common_qov::init_persistent("glasses_state_air", glasses));
    m.frame();
    ASSERT_TRUE(m.click(calibration));
    ASSERT_TRUE(m.click(widget_id({"Calibrate"})));
    for (int i = 0; i < 3; ++i) m.frame();
    EXPECT_EQ(m.r.bridge.sent(),
              (std::vector<glasses::FusionCommand>{glasses::FusionCommand::StartCalibration}));

    m.r.world().resource<glasses::GlassStatePersistent>().get_mut().is_calibrating = true;
    m.frame();
    EXPECT_FALSE(m.find(widget_id({"Calibrate"})));
    ASSERT_TRUE(m.click(widget_id({"Stop Calibration"})));
    for (int i = 0; i < 3; ++i) m.frame();
    EXPECT_EQ(m.r.bridge.sent(),
              (std::vector<glasses::FusionCommand>{glasses::FusionCommand::StopCalibration}));
}

TEST(AppMenu, HotkeyIsCapturedAndSaved) {
    Menu m;
    m.frame();
    m.enlarge();
    m.press(base::KeyCode::KeyQ);  // nothing is edited yet: not captured
    ASSERT_TRUE(m.click(widget_id({"global_hotkeys", "Global Hotkey Bindings"})));
    const ImGuiID row = int_id(widget_id({"global_hotkeys"}), 2);  // Recenter
    ASSERT_TRUE(m.click(ImHashStr("###\xF0\x9F\x96\x8A Edit", 0, row)));
    EXPECT_EQ(m.r.world().resource<UiState>().key_capture.editing_hotkey, hotkey::HotkeyAction::Recenter);
    m.press(base::KeyCode::ShiftLeft);
    m.press(base::KeyCode::KeyR);
    m.press(base::KeyCode::ShiftLeft);
    EXPECT_EQ(m.r.world().resource<UiState>().key_capture.captured_keys,
              (std::vector<base::KeyId>{base::KeyCode::ShiftLeft, base::KeyCode::KeyR}));
    ASSERT_TRUE(m.click(ImHashStr("###\xF0\x9F\x92\xBE Save", 0, row)));
    EXPECT_FALSE(is_editing(m.r.world().resource<UiState>().key_capture));
    auto stored = common_qov::init_persistent("global_keybindings", hotkey::GlobalHotKeys{}).get();
    EXPECT_EQ(stored.hotkeys.at(hotkey::HotkeyAction::Recenter),
              (std::vector<base::KeyId>{base::KeyCode::ShiftLeft, base::KeyCode::KeyR}));
}

TEST(AppMenu, ScreenRequestsGoToTheUiApp) {
    Menu m;
    m.r.world().trigger(data::ActivateMonitorTrigger{testing::glasses_window(7)});
    m.frame();
    m.enlarge();
    engine::Entity screen{};
    for (engine::Entity e : engine::Query<engine::Entity, engine::With<data::VideoRendererInfo>>(m.r.world()))
        screen = e;
    const records::RenderingWindow shown =
        m.r.world().component<data::VideoRendererInfo>(screen).rendering_window;

    ASSERT_TRUE(m.click(widget_id({"###\xF0\x9F\x92\xBB Display"})));
    ASSERT_TRUE(m.click(widget_id({"###\xF0\x9F\x92\xBB Manage Displays"})));
    const ImGuiID screen_seed = int_id(widget_id({}), static_cast<int>(screen.index));
    ASSERT_TRUE(m.click(ImHashStr(" (7)", 0, screen_seed)));
    ASSERT_TRUE(m.click(ImHashStr("###\xF0\x9F\x97\x91 Remove", 0, screen_seed)));
    ASSERT_TRUE(m.click(ImHashStr("Copy", 0, screen_seed)));
    ASSERT_TRUE(m.click(widget_id({"\xE2\x9E\x95 Add Display"})));
    m.frame();  // the link takes the frame's messages in the next one
    using records::ClientMessage;
    std::vector<std::string> sent;
    for (const ClientMessage& message : m.r.world().resource<scene_plugins::LocalSocket>().pending->items)
        sent.push_back(message.to_json());
    EXPECT_EQ(sent, (std::vector<std::string>{ClientMessage::remove_display(shown).to_json(),
                                              ClientMessage::copy_display(shown).to_json(),
                                              ClientMessage::add_display(1920.0f, 1080.0f).to_json()}));
    EXPECT_TRUE(m.r.lines.contains("Adding display: 1920x1080"));

    int resets = 0, syncs = 0;
    m.r.world().add_observer([&](engine::On<data::ResetDisplaysTrigger>) { ++resets; });
    m.r.world().add_observer([&](engine::On<data::SyncDisplayPositionsTrigger>) { ++syncs; });
    ASSERT_TRUE(m.click(widget_id({"\xE2\x8C\xA8 Reset Displays"})));
    EXPECT_EQ(resets, 1);
    const int synced_by_reset = syncs;  // a reset arrangement syncs the desktop by itself
    ASSERT_TRUE(m.click(widget_id({"\xE2\x8C\xA8 Sync Displays Positions"})));
    EXPECT_EQ(syncs, synced_by_reset + 1);
}

// The layouts of the running renderer follow their file when another program (the UI app's
// library) changes it: within a second of frame time, each change read once, and nothing read
// while the file stays as it is.
TEST(AppMenu, SavedLayoutsFollowTheirFileWhenAnotherProgramChangesIt) {
    Menu m;
    m.frame();
    auto& layouts = m.r.world().resource<ArSpaceDisplaySetupPersistent>();
    auto reloads = [](const base::log::Capture& log) {
        std::size_t n = 0;
        for (const auto& record : log.records())
            n += record.message.rfind("reloaded ar_space_display_setups from ", 0) == 0 ? 1u : 0u;
        return n;
    };
    auto frames_for = [&](std::chrono::milliseconds span) {
        for (auto t = 0ms; t < span; t += 16ms) m.frame();
    };
    struct Change {
        const char* what;
        void (*change)(common_qov::ArSpaceDisplaySetup& setups);
        std::vector<std::string> names;
    } const changes[] = {
        {"a layout saved", [](common_qov::ArSpaceDisplaySetup& s) { s.setups["Theirs"] = {}; }, {"Theirs"}},
        {"another saved",
         [](common_qov::ArSpaceDisplaySetup& s) { s.setups["Desk"] = {}; },
         {"Desk", "Theirs"}},
        {"one removed", [](common_qov::ArSpaceDisplaySetup& s) { s.setups.erase("Theirs"); }, {"Desk"}},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        {
            auto other = common_qov::load_display_setups();
            ASSERT_TRUE(other.update(c.change));
        }
        base::log::Capture log;
        frames_for(1100ms);
        std::vector<std::string> names;
        for (const auto& [name, states] : layouts.get().setups) names.push_back(name);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(reloads(log), 1u);
        frames_for(2100ms);
        EXPECT_EQ(reloads(log), 1u) << "read again while the file stayed as it was";
    }
}

}  // namespace
}  // namespace skydeck::controller_ui
