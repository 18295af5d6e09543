#include "engine/ui_context.hpp"

#include "base/log.hpp"

#include <glm/common.hpp>

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>

namespace engine {

namespace {
constexpr const char* kTarget = "engine::ui";
}  // namespace

struct UiContext::State {
    ImGuiContext* imgui = nullptr;
    ImFont* text_font = nullptr;
    std::function<void()> feed;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (imgui) ImGui::DestroyContext(imgui);
    }
};

UiContext UiContext::create(const UiFonts& fonts) {
    IMGUI_CHECKVERSION();
    UiContext ui;
    ui.state_ = std::make_shared<State>();
    State& s = *ui.state_;
    s.imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(s.imgui);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    if (!fonts.path.empty()) {
        static const ImWchar ranges[] = {0x0020, 0x024F, 0x2000, 0x206F, 0x2190, 0x21FF, 0x2500, 0x25FF, 0};
        ImFontConfig config;
        config.OversampleH = 2;
        ImFont* ui_font = io.Fonts->AddFontFromFileTTF(fonts.path.c_str(), fonts.size, &config, ranges);
        s.text_font = io.Fonts->AddFontFromFileTTF(fonts.path.c_str(), 48.0f, &config, ranges);
        if (!ui_font || !s.text_font) {
            base::log::error(kTarget, "cannot read the font {}; using the built-in one", fonts.path);
            io.Fonts->Clear();
            ui_font = s.text_font = io.Fonts->AddFontDefault();
        }
        io.FontDefault = ui_font;
    }
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    if (!s.text_font) s.text_font = io.Fonts->Fonts[0];
    return ui;
}

ImGuiContext* UiContext::imgui() const {
    return state_ ? state_->imgui : nullptr;
}
void UiContext::make_current() const {
    ImGui::SetCurrentContext(imgui());
}
void UiContext::set_frame_feed(std::function<void()> feed) {
    state_->feed = std::move(feed);
}
bool UiContext::frame_open() const {
    return state_->imgui->WithinFrameScope;
}

void UiContext::begin_frame() {
    make_current();
    // A frame left open (a system that failed inside it) ends before the next one.
    if (frame_open()) ImGui::EndFrame();
    if (state_->feed) {
        state_->feed();
    } else {
        ImGuiIO& io = ImGui::GetIO();
        // A display of 1280 × 720 unless one was given (a test may want the whole menu in view).
        if (!(io.DisplaySize.x > 0.0f) || !(io.DisplaySize.y > 0.0f))
            io.DisplaySize = ImVec2(1280.0f, 720.0f);
        io.DeltaTime = 1.0f / 60.0f;
    }
    ImGui::NewFrame();
}

// Text nodes go to the foreground list: drawn over everything, never taking input.
ImDrawData* UiContext::end_frame(World* world) {
    make_current();
    if (!frame_open()) return nullptr;
    if (world) {
        ImDrawList* list = ImGui::GetForegroundDrawList();
        for (auto [text, node] : Query<const Text&, const ComputedNode&>(*world)) {
            glm::vec4 c = glm::clamp(text.color, glm::vec4(0.0f), glm::vec4(1.0f));
            list->AddText(state_->text_font, text.font_size, ImVec2(node.position.x, node.position.y),
                          ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a)), text.text.c_str());
        }
    }
    ImGui::Render();
    return ImGui::GetDrawData();
}

UiPassWants UiContext::wants() const {
    make_current();
    UiPassWants w;
    if (!frame_open()) return w;
    const ImGuiIO& io = ImGui::GetIO();
    w.hovering_any_window = ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow);
    w.wants_mouse = io.WantCaptureMouse;
    w.item_active = ImGui::IsAnyItemActive();
    w.wants_keyboard = io.WantCaptureKeyboard;
    w.popup_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
    return w;
}

glm::vec2 UiContext::measure_text(const std::string& text, float size) const {
    ImVec2 s = state_->text_font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str());
    return {s.x, s.y};
}

void UiContextPlugin::build(App& app) {
    app.insert_resource(UiContext::create(fonts));
    app.init_resource<UiPassWants>();
    const bool publish = publish_wants;
    // The flags are published as soon as the frame opens: mesh picking (PreUpdate) must know
    // whether this frame's clicks are the UI's.
    app.add_systems(First, system([publish](ResMut<UiContext> ui, Option<ResMut<UiPassWants>> wants) {
                               ui->begin_frame();
                               if (publish && wants) *wants = ui->wants();
                           }).named("imgui_begin_frame"));
    if (publish)
        app.add_systems(PostUpdate, system([](ResMut<UiContext> ui, ResMut<UiPassWants> wants) {
                                        *wants = ui->wants();
                                    }).named("imgui_wants_input"));
    // A renderer that draws the UI has closed the frame by now.
    app.add_systems(Last, system([](World& world) {
                              if (auto* ui = world.get_resource<UiContext>()) ui->end_frame(&world);
                          }).named("imgui_end_frame"));
}

}  // namespace engine
