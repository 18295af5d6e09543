#include "engine/sdl_shell.hpp"

#include <SDL2/SDL_mouse.h>
#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

namespace {

TEST(SdlKeys, ScancodesGetTheirW3cNames) {
    struct Case {
        SDL_Scancode scancode;
        const char* name;
    };
    const Case cases[] = {
        {SDL_SCANCODE_R, "KeyR"},
        {SDL_SCANCODE_1, "Digit1"},
        {SDL_SCANCODE_0, "Digit0"},
        {SDL_SCANCODE_LGUI, "SuperLeft"},
        {SDL_SCANCODE_RALT, "AltRight"},
        {SDL_SCANCODE_GRAVE, "Backquote"},
        {SDL_SCANCODE_APOSTROPHE, "Quote"},
        {SDL_SCANCODE_RETURN, "Enter"},
        {SDL_SCANCODE_KP_ENTER, "NumpadEnter"},
        {SDL_SCANCODE_KP_0, "Numpad0"},
        {SDL_SCANCODE_UP, "ArrowUp"},
        {SDL_SCANCODE_F12, "F12"},
        {SDL_SCANCODE_F24, "F24"},
        {SDL_SCANCODE_NONUSBACKSLASH, "IntlBackslash"},
        {SDL_SCANCODE_APPLICATION, "ContextMenu"},
        {SDL_SCANCODE_KP_MULTIPLY, "NumpadMultiply"},
    };
    for (const Case& c : cases) {
        base::KeyId key = engine::key_from_sdl_scancode(c.scancode);
        EXPECT_EQ(base::key_code_name(key.code), c.name) << "scancode " << c.scancode;
    }
}

TEST(SdlKeys, KeysWithoutANameKeepTheirScancode) {
    for (int scancode : {0, static_cast<int>(SDL_SCANCODE_KP_XOR), 9999, -4}) {
        base::KeyId key = engine::key_from_sdl_scancode(scancode);
        EXPECT_EQ(key.code, base::KeyCode::Unidentified);
        EXPECT_EQ(key.native.code, static_cast<std::uint32_t>(scancode));
    }
}

TEST(SdlKeys, MouseButtons) {
    using K = base::MouseKey::Kind;
    EXPECT_EQ(engine::mouse_key_from_sdl(SDL_BUTTON_LEFT).kind, K::Left);
    EXPECT_EQ(engine::mouse_key_from_sdl(SDL_BUTTON_RIGHT).kind, K::Right);
    EXPECT_EQ(engine::mouse_key_from_sdl(SDL_BUTTON_MIDDLE).kind, K::Middle);
    EXPECT_EQ(engine::mouse_key_from_sdl(SDL_BUTTON_X1).kind, K::Back);
    EXPECT_EQ(engine::mouse_key_from_sdl(SDL_BUTTON_X2).kind, K::Forward);
    EXPECT_EQ(engine::mouse_key_from_sdl(7), (base::MouseKey{K::Other, 7}));
}

}  // namespace
