#pragma once
// The fonts the renderer draws with, as UTF-8 paths: Debian's packages' on Linux, the copies
// shipped in "fonts" beside the program on Windows.
#include <string>

namespace skydeck::data {

// The text of the scene's UI and of the menu.
std::string text_font_path();
// The menu's symbols and emoji.
std::string symbol_font_path();

}  // namespace skydeck::data
