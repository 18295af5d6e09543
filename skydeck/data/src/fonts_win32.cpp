#include "skydeck/data/fonts.hpp"

#include <windows.h>

#include <filesystem>
#include <vector>

namespace skydeck::data {

namespace {

std::string shipped(const wchar_t* name) {
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD n = 0;
    while ((n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()))) ==
           buffer.size())
        buffer.resize(buffer.size() * 2);
    std::filesystem::path folder = std::filesystem::path(std::wstring(buffer.data(), n)).parent_path();
    std::u8string path = (folder / L"fonts" / name).u8string();
    return std::string(path.begin(), path.end());
}

}  // namespace

std::string text_font_path() {
    return shipped(L"DejaVuSans.ttf");
}

std::string symbol_font_path() {
    return shipped(L"Symbola_hint.ttf");
}

}  // namespace skydeck::data
