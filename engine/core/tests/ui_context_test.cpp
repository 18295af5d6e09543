// The UI context plugin with the headless back ends: the same frames a drawing renderer runs,
// opened in First and closed after the renderer, with no drawing.
#include "engine/ui_context.hpp"
#include "engine/engine.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace engine;

namespace {

struct HeadlessUi {
    std::shared_ptr<HeadlessWindowShell> shell = std::make_shared<HeadlessWindowShell>();
    App app;

    explicit HeadlessUi(bool publish_wants, UiFonts fonts = {}) {
        app.insert_resource(ManualClock{});
        app.add_plugins(
            DefaultPlugins{LogPlugin{}, WindowPlugin{std::nullopt, ExitCondition::DontExit, true, shell},
                           RenderPlugin{std::make_shared<NullRenderer>(), {}}},
            UiContextPlugin{.fonts = std::move(fonts), .publish_wants = publish_wants});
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
    HeadlessUi h(false);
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
        HeadlessUi h(publish);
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
    HeadlessUi h(true);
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

// The font the renderer draws its texts with.
const UiFonts kDejaVu{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};

struct Placed {
    std::string text;
    glm::vec2 at;
    float size = 20.0f;
    glm::vec4 color{1.0f};
};

void spawn(World& world, const Placed& t) {
    world.spawn(Text{t.text, t.size, t.color}, ComputedNode{t.at, {}});
}

// The frame's foreground list: drawn last, over the panel.
const ImDrawList& foreground() {
    const ImDrawData* data = ImGui::GetDrawData();
    return *data->CmdLists[data->CmdListsCount - 1];
}

// What ImGui's own AddText draws of `texts` on the headless display, in their order.
struct Reference {
    ImDrawList list{ImGui::GetDrawListSharedData()};
    explicit Reference(const std::vector<Placed>& texts) {
        ImGuiIO& io = ImGui::GetIO();
        const ImFont* font = io.Fonts->Fonts.back();  // the text font
        list._ResetForNewFrame();
        list.PushTextureID(io.Fonts->TexID);
        list.PushClipRect(ImVec2(0, 0), ImVec2(1280, 720));
        for (const Placed& t : texts) {
            glm::vec4 c = t.color;
            list.AddText(font, t.size, ImVec2(t.at.x, t.at.y),
                         ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a)), t.text.c_str());
        }
    }
};

bool same(const ImDrawVert& a, const ImDrawVert& b) {
    return a.pos.x == b.pos.x && a.pos.y == b.pos.y && a.uv.x == b.uv.x && a.uv.y == b.uv.y && a.col == b.col;
}

// `lines` lines of `width` characters.
std::string block(int lines, int width, char c = 'W') {
    std::string line(static_cast<std::size_t>(width), c);
    std::string text;
    for (int i = 0; i < lines; ++i) text += (i ? "\n" : "") + line;
    return text;
}

std::vector<Placed> repeated(int count, const Placed& each, const Placed& newest) {
    std::vector<Placed> texts(static_cast<std::size_t>(count), each);
    texts.push_back(newest);
    return texts;
}

// Text nodes come out exactly as ImGui itself draws them (across and beyond the display's
// edges, several lines, non-ASCII and code points the font lacks) as long as they fit in one
// draw list. However many texts of whatever length are alive, the frame closes (ImGui aborts
// at a draw list past 65536 vertices when its indices are 16-bit), and the newest text lies on
// top: drawn last, whole when it fits in a draw list, else its first glyphs.
TEST(UiContext, TextNodesAreDrawnAsImGuiDrawsThemWithinWhatAFrameHolds) {
    const Placed hello{"Hello from the UI app", {50, 650}};
    const Placed popup{"Glasses connected", {50, 650}};
    const struct {
        const char* name;
        std::vector<Placed> texts;  // in spawn order
    } cases[] = {
        {"loading, centred on half pixels", {{"Loading...", {600.5f, 350.75f}}}},
        {"system information and a popup", {{"System Info: \nFPS: 60 \nEntities: 12\n", {1100, 10}}, popup}},
        {"non-ASCII",
         {{"h\xc3\xb6m\xc3\xa9 \xe2\x86\x92 \xe2\x96\xb6 \xe4\xb8\xad\xf0\x9f\x98\x80 \xff tab\there\r\n",
           {10, 10},
           40.0f}}},
        {"beyond the right and bottom edges", {{block(1, 300) + "\n" + block(1, 300, 'i'), {1000, 700}}}},
        {"above and left of the display",
         {{"above\nabove\nabove\nseen", {20, -50}}, {"left of it", {-100, 300}}}},
        {"transparent and tinted",
         {{"invisible", {50, 50}, 20.0f, {1, 1, 1, 0}}, {"tinted", {50, 80}, 30.0f, {1, 0.5f, 0, 0.5f}}}},
        {"thousands of popups", repeated(2500, popup, hello)},
        {"eight long blocks", repeated(8, {block(60, 200), {50, -530}}, hello)},
        {"screens full on top of each other", repeated(60, {block(40, 300), {0, 0}}, hello)},
        {"a text as long as a message", repeated(1, {block(4000, 250), {50, -79330}}, hello)},
        {"a long text newest", repeated(100, popup, {block(30, 150), {0, 0}})},
        {"a screen of small print newest",
         repeated(3, {block(60, 200), {0, 0}}, {block(160, 700, 'i'), {0, 0}, 6.0f})},
    };
    for (const auto& c : cases) {
        HeadlessUi h(false, kDejaVu);
        for (const Placed& t : c.texts) spawn(h.app.world(), t);
        h.app.update();  // dies here if a draw list overflows

        const ImDrawData* data = ImGui::GetDrawData();
        for (int n = 0; n < data->CmdListsCount; ++n)
            EXPECT_LE(data->CmdLists[n]->VtxBuffer.Size, 1 << 16) << c.name;
        const ImDrawList& got = foreground();
        const int drawn = got.VtxBuffer.Size;
        ASSERT_GT(drawn, 0) << c.name;
        Reference all(c.texts);
        if (all.list.VtxBuffer.Size < (1 << 16)) {
            ASSERT_EQ(drawn, all.list.VtxBuffer.Size) << c.name;
            for (int v = 0; v < drawn; ++v)
                ASSERT_TRUE(same(got.VtxBuffer[v], all.list.VtxBuffer[v])) << c.name << ", vertex " << v;
            ASSERT_EQ(got.IdxBuffer.Size, all.list.IdxBuffer.Size) << c.name;
            for (int n = 0; n < got.IdxBuffer.Size; ++n)
                ASSERT_EQ(got.IdxBuffer[n], all.list.IdxBuffer[n]) << c.name << ", index " << n;
            continue;
        }
        Reference alone({c.texts.back()});
        const int wanted = alone.list.VtxBuffer.Size;
        if (wanted < (1 << 16)) {
            ASSERT_GE(drawn, wanted) << c.name << ": the newest whole";
        }
        const int tail = std::min(drawn, wanted);
        for (int v = 0; v < tail; ++v)
            ASSERT_TRUE(same(got.VtxBuffer[drawn - tail + v], alone.list.VtxBuffer[v]))
                << c.name << ", vertex " << v;
    }
}

}  // namespace
