// The UI context plugin with the headless back ends: the same frames a drawing renderer runs,
// opened in First and closed after the renderer, with no drawing.
#include "engine/engine.hpp"
#include "engine/ui_context.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

using namespace engine;

namespace {

struct Headless {
    std::shared_ptr<HeadlessWindowShell> shell = std::make_shared<HeadlessWindowShell>();
    App app;

    explicit Headless(bool publish_wants) {
        app.insert_resource(ManualClock{});
        app.add_plugins(
            DefaultPlugins{LogPlugin{}, WindowPlugin{std::nullopt, ExitCondition::DontExit, true, shell},
                           RenderPlugin{std::make_shared<NullRenderer>(), {}}},
            UiContextPlugin{.fonts = {}, .publish_wants = publish_wants});
        // A window under the pointer, drawn in the UI pass.
        app.add_systems(UiPass, system([] {
                            ImGui::SetNextWindowPos(ImVec2(100, 100));
                            ImGui::SetNextWindowSize(ImVec2(200, 100));
                            ImGui::Begin("Panel", nullptr, ImGuiWindowFlags_NoSavedSettings);
                            ImGui::Button("Press");
                            ImGui::End();
                        }));
    }
    UiContext& ui() { return app.world().resource<UiContext>(); }
    UiPassWants& wants() { return app.world().resource<UiPassWants>(); }
    void pointer(ImVec2 at) {
        ui().make_current();
        ImGui::GetIO().MousePos = at;
    }
};

TEST(UiContext, HeadlessFramesOpenForTheUiPassAndCloseWithTheirDrawData) {
    Headless h(false);
    std::vector<bool> open_in;  // First (after the plugin's system), UiPass, PostUpdate
    h.app.add_systems(First, system([&](Res<UiContext> ui) { open_in.push_back(ui->frame_open()); }));
    h.app.add_systems(PostUpdate, system([&](Res<UiContext> ui) { open_in.push_back(ui->frame_open()); }));
    for (int frame = 0; frame < 3; ++frame) {
        open_in.clear();
        h.app.update();
        EXPECT_EQ(open_in, (std::vector<bool>{true, true})) << "frame " << frame;
        EXPECT_FALSE(h.ui().frame_open()) << "frame " << frame;
    }
    ImDrawData* data = ImGui::GetDrawData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->Valid);
    EXPECT_GT(data->TotalVtxCount, 0);  // the window's
    EXPECT_EQ(data->DisplaySize.x, 1280.0f);
    EXPECT_EQ(data->DisplaySize.y, 720.0f);
}

// Published, the flags follow the pointer; otherwise they are the test's to set.
TEST(UiContext, WantsFollowThePointerOnlyWhenPublished) {
    for (bool publish : {false, true}) {
        Headless h(publish);
        h.app.update();
        h.wants().item_active = true;
        h.pointer(ImVec2(150, 150));
        for (int i = 0; i < 3; ++i) h.app.update();
        EXPECT_EQ(h.wants().hovering_any_window, publish) << publish;
        EXPECT_EQ(h.wants().wants_mouse, publish) << publish;
        EXPECT_EQ(h.wants().item_active, !publish) << publish;
        h.pointer(ImVec2(900, 600));
        for (int i = 0; i < 3; ++i) h.app.update();
        EXPECT_FALSE(h.wants().hovering_any_window) << publish;
    }
}

// A back end's feed gives each frame its display and input, with the context current.
TEST(UiContext, BackEndFeedSetsTheDisplayAndPointerOfEachFrame) {
    Headless h(true);
    int fed = 0;
    h.ui().set_frame_feed([&] {
        ++fed;
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(640, 480);
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = ImVec2(120, 180);
    });
    for (int i = 0; i < 3; ++i) h.app.update();
    EXPECT_EQ(fed, 3);
    EXPECT_EQ(ImGui::GetDrawData()->DisplaySize.x, 640.0f);
    EXPECT_TRUE(h.wants().hovering_any_window);
}

}  // namespace
