#include "engine/ui_context.hpp"

#include "base/log.hpp"

#include <glm/common.hpp>

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace engine {

namespace {
constexpr const char* kTarget = "engine::ui";

// At most this many glyphs of Text nodes in one frame: nearly two screens full of 20-px text at
// 1080p, and within what a draw list with 16-bit indices holds (four vertices a glyph).
constexpr std::size_t kTextGlyphsPerFrame = 16000;

// Calls `emit(glyph, x, y)` for each glyph of `text` that lands inside `clip`, laid out from
// `pos` at `size` as ImGui lays out text without wrapping, until `emit` returns false. Lines
// outside the clip are skipped whole, so a long text costs little more than the bytes it scans.
template <class Emit>
void for_each_visible_glyph(const ImFont& font, float size, ImVec2 pos, const ImVec4& clip,
                            std::string_view text, Emit&& emit) {
    const float scale = size / font.FontSize;
    const float line_height = font.FontSize * scale;
    const float left = std::trunc(pos.x);  // ImGui puts a text's origin on a whole pixel
    float x = left;
    float y = std::trunc(pos.y);
    const char* s = text.data();
    const char* const end = s + text.size();
    while (s < end) {
        if (y > clip.w) return;
        // Above the clip, or past its right edge (no glyph reaches back a line's height).
        if (y + line_height < clip.y || x - line_height > clip.z) {
            s = static_cast<const char*>(std::memchr(s, '\n', static_cast<std::size_t>(end - s)));
            if (!s) return;
            ++s;
            x = left;
            y += line_height;
            continue;
        }
        unsigned int c = static_cast<unsigned char>(*s);
        if (c < 0x80) {
            ++s;
        } else {
            s += ImTextCharFromUtf8(&c, s, end);
            if (c == 0) return;  // malformed: ImGui stops there too
        }
        if (c == '\n') {
            x = left;
            y += line_height;
            continue;
        }
        if (c == '\r') continue;
        const ImFontGlyph* glyph = font.FindGlyph(static_cast<ImWchar>(c));
        if (!glyph) continue;
        if (glyph->Visible && x + glyph->X0 * scale <= clip.z && x + glyph->X1 * scale >= clip.x &&
            !emit(*glyph, x, y)) {
            return;
        }
        x += glyph->AdvanceX * scale;
    }
}

struct PlacedText {
    const Text* text;
    ImVec2 position;
    ImU32 colour;
    std::size_t glyphs = 0;  // given out of the frame's budget
};

// Text nodes go to the foreground list: drawn over everything, never taking input. They are
// drawn in spawn order, so a later one lies over an earlier one. Any number of texts of any
// length may be alive (a peer sends popups), but what one frame draws of them is bounded: the
// glyphs are given out from the newest text back, so when they run out it is the texts beneath
// that give way, and the text where they run out shows its first glyphs.
void draw_text_nodes(World& world, const ImFont& font, ImDrawList& list) {
    std::size_t budget = kTextGlyphsPerFrame;
    if constexpr (sizeof(ImDrawIdx) == 2) {
        const std::size_t used = list._VtxCurrentIdx;
        const std::size_t room = used < 0xFFFF ? (0xFFFF - used) / 4 : 0;
        if (room < budget) budget = room;
    }
    const ImVec2 clip_min = list.GetClipRectMin(), clip_max = list.GetClipRectMax();
    const ImVec4 clip(clip_min.x, clip_min.y, clip_max.x, clip_max.y);
    std::vector<PlacedText> texts;
    for (auto [text, node] : Query<const Text&, const ComputedNode&>(world)) {
        glm::vec4 c = glm::clamp(text.color, glm::vec4(0.0f), glm::vec4(1.0f));
        ImU32 colour = ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a));
        if ((colour & IM_COL32_A_MASK) == 0 || !(text.font_size > 0.0f)) continue;
        texts.push_back({&text, ImVec2(node.position.x, node.position.y), colour});
    }
    for (auto it = texts.rbegin(); it != texts.rend() && budget > 0; ++it) {
        std::size_t& n = it->glyphs;
        for_each_visible_glyph(font, it->text->font_size, it->position, clip, it->text->text.c_str(),
                               [&](const ImFontGlyph&, float, float) { return ++n < budget; });
        budget -= n;
    }
    for (const PlacedText& t : texts) {
        if (t.glyphs == 0) continue;
        const float scale = t.text->font_size / font.FontSize;
        const ImU32 untinted = t.colour | ~IM_COL32_A_MASK;
        std::size_t left = t.glyphs;
        list.PrimReserve(static_cast<int>(left * 6), static_cast<int>(left * 4));
        for_each_visible_glyph(font, t.text->font_size, t.position, clip, t.text->text.c_str(),
                               [&](const ImFontGlyph& g, float x, float y) {
                                   list.PrimRectUV(ImVec2(x + g.X0 * scale, y + g.Y0 * scale),
                                                   ImVec2(x + g.X1 * scale, y + g.Y1 * scale),
                                                   ImVec2(g.U0, g.V0), ImVec2(g.U1, g.V1),
                                                   g.Colored ? untinted : t.colour);
                                   return --left > 0;
                               });
    }
}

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

ImDrawData* UiContext::end_frame(World* world) {
    make_current();
    if (!frame_open()) return nullptr;
    if (world) draw_text_nodes(*world, *state_->text_font, *ImGui::GetForegroundDrawList());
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
