#include "skydeck/data/fonts.hpp"

namespace skydeck::data {

std::string text_font_path() {
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

std::string symbol_font_path() {
    return "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf";
}

}  // namespace skydeck::data
