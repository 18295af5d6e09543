// The UI toolkit's context for the menu, and the glyphs its labels need.
#include <imgui.h>
#include <imgui_internal.h>
#include <stb/stb_truetype.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "base/log.hpp"
#include "common_qov/storage_manager.hpp"
#include "engine/ui_context.hpp"
#include "menu_ui.hpp"
#include "skydeck/controller_ui/controller_ui.hpp"
#include "skydeck/data/fonts.hpp"

namespace skydeck::controller_ui {

namespace {

// The toolkit keeps characters in 16 bits, so the emoji of the labels (beyond that range) are
// drawn as private-use glyphs of the menu font, rendered from the symbol font.
constexpr std::array<char32_t, 7> kWideSymbols = {0x1F4BB /*💻*/, 0x1F453 /*👓*/,    0x1F504 /*🔄*/,
                                                  0x1F6AA /*🚪*/, 0x1F5D1 /*🗑*/, 0x1F58A /*🖊*/,
                                                  0x1F4BE /*💾*/};
constexpr char32_t kPrivateUseBase = 0xE000;

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The text with each known wide symbol swapped for its private-use stand-in; true when any was.
bool map_wide_symbols(std::string_view text, std::string& out) {
    bool mapped = false;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xF8) == 0xF0 && i + 3 < text.size()) {
            char32_t c = (char32_t{byte} & 0x07) << 18 |
                         (char32_t{static_cast<unsigned char>(text[i + 1])} & 0x3F) << 12 |
                         (char32_t{static_cast<unsigned char>(text[i + 2])} & 0x3F) << 6 |
                         (char32_t{static_cast<unsigned char>(text[i + 3])} & 0x3F);
            bool hit = false;
            for (std::size_t k = 0; k < kWideSymbols.size() && !hit; ++k) {
                if (kWideSymbols[k] != c) continue;
                append_utf8(out, kPrivateUseBase + static_cast<char32_t>(k));
                hit = true;
            }
            if (!hit) out.append(text.substr(i, 4));
            mapped |= hit;
            i += 4;
            continue;
        }
        out.push_back(text[i]);
        ++i;
    }
    return mapped;
}

std::vector<unsigned char> read_file(const std::string& path) {
    std::ifstream in(common_qov::path_from_utf8(path), std::ios::binary);
    if (!in) return {};
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::string shown_text(std::string_view text) {
    std::string out;
    map_wide_symbols(text, out);
    return out;
}

std::string shown(std::string_view label) {
    std::string out;
    if (!map_wide_symbols(label, out)) return std::string(label);
    out += "###";
    out += label;
    return out;
}

void add_menu_glyphs() {
    ImGuiIO& io = ImGui::GetIO();
    ImFontAtlas* atlas = io.Fonts;
    ImFont* font = io.FontDefault ? io.FontDefault : (atlas->Fonts.empty() ? nullptr : atlas->Fonts[0]);
    if (atlas->Locked || atlas->TexID != nullptr || !font || !font->ConfigData || !font->ConfigData->FontData)
        return;
    static const std::string symbol_font_path = data::symbol_font_path();
    static std::vector<unsigned char> symbols = read_file(symbol_font_path);
    if (symbols.empty()) {
        base::log::info(kTarget, "no symbol font at {}: the menu's symbols show as placeholders",
                        symbol_font_path);
        return;
    }
    const float size = font->ConfigData->SizePixels;

    // Symbols within 16 bits: merged straight from the symbol font.
    static const ImWchar kRanges[] = {0x2100, 0x214F, 0x2300, 0x23FF, 0x2600, 0x27BF, 0};
    ImFontConfig merge;
    merge.MergeMode = true;
    merge.DstFont = font;
    merge.OversampleH = 2;
    merge.FontDataOwnedByAtlas = false;
    atlas->AddFontFromMemoryTTF(symbols.data(), static_cast<int>(symbols.size()), size, &merge, kRanges);

    // Wider ones: rendered into custom glyphs, placed on the menu font's baseline.
    stbtt_fontinfo menu_font{}, symbol_font{};
    auto* menu_data = static_cast<unsigned char*>(font->ConfigData->FontData);
    if (!stbtt_InitFont(&menu_font, menu_data,
                        stbtt_GetFontOffsetForIndex(menu_data, font->ConfigData->FontNo)) ||
        !stbtt_InitFont(&symbol_font, symbols.data(), stbtt_GetFontOffsetForIndex(symbols.data(), 0)))
        return;
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&menu_font, &ascent, &descent, &gap);
    const float menu_scale = stbtt_ScaleForPixelHeight(&menu_font, size);
    const float baseline = std::floor(static_cast<float>(ascent) * menu_scale + 1.0f);
    const float scale = stbtt_ScaleForMappingEmToPixels(&symbol_font, size);

    struct Pending {
        int rect;
        int codepoint;
    };
    std::vector<Pending> pending;
    for (std::size_t k = 0; k < kWideSymbols.size(); ++k) {
        auto codepoint = static_cast<int>(kWideSymbols[k]);
        if (stbtt_FindGlyphIndex(&symbol_font, codepoint) == 0) continue;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0, advance = 0, bearing = 0;
        stbtt_GetCodepointBitmapBox(&symbol_font, codepoint, scale, scale, &x0, &y0, &x1, &y1);
        stbtt_GetCodepointHMetrics(&symbol_font, codepoint, &advance, &bearing);
        int rect =
            atlas->AddCustomRectFontGlyph(font, static_cast<ImWchar>(kPrivateUseBase + k), x1 - x0, y1 - y0,
                                          static_cast<float>(advance) * scale,
                                          ImVec2(static_cast<float>(x0), baseline + static_cast<float>(y0)));
        pending.push_back({rect, codepoint});
    }
    atlas->ClearTexData();
    if (!atlas->Build()) return;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas->GetTexDataAsAlpha8(&pixels, &width, &height);
    for (const Pending& p : pending) {
        const ImFontAtlasCustomRect* r = atlas->GetCustomRectByIndex(p.rect);
        if (!r || !r->IsPacked()) continue;
        stbtt_MakeCodepointBitmap(&symbol_font, pixels + static_cast<std::ptrdiff_t>(r->Y) * width + r->X,
                                  r->Width, r->Height, width, scale, scale, p.codepoint);
    }
}

void MenuToolkitPlugin::build(engine::App& app) {
    // A desktop back end has added the context with its fonts and input by now; without one the
    // menu runs on the engine's headless context.
    if (!app.is_plugin_added<engine::UiContextPlugin>())
        app.add_plugins(engine::UiContextPlugin{.fonts = {}, .publish_wants = write_wants});
    app.world().resource<engine::UiContext>().make_current();
    add_menu_glyphs();
}

}  // namespace skydeck::controller_ui
