#include "tapix/detail/x11_encoding.hpp"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

namespace {

using namespace tapix;
using namespace tapix::x11;
using B = HookButton::Kind;

// Keysyms by value (the X protocol's encoding), and two keyboard maps of a US pc105 keyboard as
// an X server gives them: under the evdev rules and under the xfree86 ("base") rules. Only the
// keys these tests look at; each key's first group, its levels in order.
namespace sym {
constexpr std::uint32_t Escape = 0xff1b, Return = 0xff0d, KP_Enter = 0xff8d, Alt_L = 0xffe9, Meta_L = 0xffe7,
                        Alt_R = 0xffea, Meta_R = 0xffe8, Super_L = 0xffeb, ISO_Level3_Shift = 0xfe03,
                        F12 = 0xffc9, space = 0x20, Menu = 0xff67, KP_End = 0xff9c, KP_1 = 0xffb1,
                        Print = 0xff61, Sys_Req = 0xff15, Hangul = 0xff31, Hangul_Hanja = 0xff34, less = 0x3c,
                        greater = 0x3e, bar = 0x7c, Pause = 0xff13, Break = 0xff6b, XF86Tools = 0x1008ff81,
                        a = 0x61, A = 0x41, b = 0x62, Bshift = 0x42, e = 0x65, E = 0x45, zero = 0x30,
                        parenright = 0x29;
}  // namespace sym

Keymap keymap_of(const std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>>& keys) {
    std::vector<Keymap::Groups> table(kMaxKeycode - kMinKeycode + 1);
    for (const auto& [code, levels] : keys) table[code - kMinKeycode] = {levels};
    return Keymap(kMinKeycode, std::move(table));
}

const Keymap& evdev_us() {
    using namespace sym;
    static const Keymap map = keymap_of({
        {9, {Escape}},
        {19, {zero, parenright}},
        {26, {e, E}},
        {36, {Return}},
        {38, {a, A}},
        {56, {b, Bshift}},
        {64, {Alt_L, Meta_L}},
        {65, {space}},
        {87, {KP_End, KP_1}},
        {92, {ISO_Level3_Shift}},
        {94, {less, greater, bar}},
        {96, {F12, F12}},
        {104, {KP_Enter}},
        {107, {Print, Sys_Req}},
        {108, {Alt_R, Meta_R}},
        {127, {Pause, Break}},
        {130, {Hangul}},
        {131, {Hangul_Hanja}},
        {133, {Super_L}},
        {135, {Menu}},
        {191, {XF86Tools}},
        {206, {0, Super_L}},
        {218, {Print}},
    });
    return map;
}

const Keymap& xfree86_us() {
    using namespace sym;
    static const Keymap map = keymap_of({
        {9, {Escape}},         {19, {zero, parenright}},   {26, {e, E}},           {36, {Return}},
        {38, {a, A}},          {56, {b, Bshift}},          {64, {Alt_L, Meta_L}},  {65, {space}},
        {87, {KP_End, KP_1}},  {94, {less, greater, bar}}, {96, {F12, F12}},       {108, {KP_Enter}},
        {110, {Pause, Break}}, {111, {Print, Sys_Req}},    {113, {Alt_R, Meta_R}}, {115, {Super_L}},
        {117, {Menu}},         {124, {ISO_Level3_Shift}},  {127, {0, Super_L}},
    });
    return map;
}

TEST(X11Keys, KeycodesOfNamedKeysComeFromTheKeymap) {
    struct Case {
        const Keymap& keymap;
        NamedKey key;
        std::optional<std::uint32_t> keycode;
    };
    const Keymap& ev = evdev_us();
    const Keymap& xf = xfree86_us();
    const Case cases[] = {
        {ev, NamedKey::Escape, 9},
        {ev, NamedKey::KeyA, 38},
        {ev, NamedKey::Return, 36},
        {ev, NamedKey::KpReturn, 104},
        {ev, NamedKey::Alt, 64},
        {ev, NamedKey::AltGr, 108},
        {ev, NamedKey::MetaLeft, 133},
        {ev, NamedKey::F12, 96},
        {ev, NamedKey::Num0, 19},
        {ev, NamedKey::Space, 65},
        {ev, NamedKey::Apps, 135},
        {ev, NamedKey::Kp1, 87},
        {ev, NamedKey::PrintScreen, 107},
        {ev, NamedKey::Print, 107},
        {ev, NamedKey::Pause, 127},
        {ev, NamedKey::Lang1, 130},
        {ev, NamedKey::Hanja, 131},
        {ev, NamedKey::IntlBackslash, 94},
        // Keys the map does not have, or no keysym names.
        {ev, NamedKey::F13, std::nullopt},
        {ev, NamedKey::KeyQ, std::nullopt},
        {ev, NamedKey::Function, std::nullopt},
        {ev, NamedKey::Hangul, std::nullopt},
        {ev, NamedKey::Separator, std::nullopt},
        // The same keyboard under the xfree86 rules: other codes for the same keys.
        {xf, NamedKey::MetaLeft, 115},
        {xf, NamedKey::KeyE, 26},
        {xf, NamedKey::AltGr, 113},
        {xf, NamedKey::KpReturn, 108},
        {xf, NamedKey::Apps, 117},
        {xf, NamedKey::PrintScreen, 111},
        {xf, NamedKey::Pause, 110},
        {xf, NamedKey::Escape, 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.keymap.keycode_of(c.key), c.keycode)
            << named_key_name(c.key) << (&c.keymap == &ev ? " (evdev)" : " (xfree86)");
}

TEST(X11Keys, KeycodesReadBackAsTheirKeys) {
    struct Case {
        const Keymap& keymap;
        std::uint32_t keycode;
        HookKey key;
    };
    const Keymap& ev = evdev_us();
    const Keymap& xf = xfree86_us();
    const auto raw = [](std::uint32_t code) {
        return HookKey::raw_key(RawKey{RawKind::LinuxXorgKeycode, code});
    };
    const Case cases[] = {
        {ev, 133, NamedKey::MetaLeft}, {ev, 206, NamedKey::MetaLeft},  // Super on its second level
        {ev, 87, NamedKey::Kp1},                                       // the digit, not the navigation level
        {ev, 108, NamedKey::AltGr},    {ev, 92, NamedKey::AltGr},     {ev, 218, NamedKey::PrintScreen},
        {ev, 131, NamedKey::Lang2},  // shared with Hanja: the first named key
        {ev, 191, raw(191)},           {ev, 255, raw(255)},           {ev, 3, raw(3)},
        {xf, 115, NamedKey::MetaLeft}, {xf, 108, NamedKey::KpReturn}, {xf, 113, NamedKey::AltGr},
        {xf, 133, raw(133)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.keymap.key_of(c.keycode), c.key) << c.keycode;

    for (const Keymap* map : {&ev, &xf}) {
        for (std::size_t i = 0; i < kNamedKeyCount; ++i) {
            const auto key = static_cast<NamedKey>(i);
            const auto keycode = map->keycode_of(key);
            if (!keycode) continue;
            const HookKey back = map->key_of(*keycode);
            ASSERT_TRUE(back.is_named()) << named_key_name(key);
            // The key itself, or one that shares its keysym (Print reads as PrintScreen).
            const auto a = keysyms_of(key), b = keysyms_of(back.named);
            EXPECT_TRUE(back.named == key || (!a.empty() && !b.empty() && a[0] == b[0]))
                << named_key_name(key);
        }
    }
}

TEST(X11Keys, KeysymsOfNamedKeys) {
    EXPECT_EQ(keysyms_of(NamedKey::MetaLeft), std::vector<std::uint32_t>{sym::Super_L});
    EXPECT_EQ(keysyms_of(NamedKey::AltGr), (std::vector<std::uint32_t>{sym::Alt_R, sym::ISO_Level3_Shift}));
    EXPECT_TRUE(keysyms_of(NamedKey::Function).empty());
    EXPECT_EQ(key_of_keysym(sym::ISO_Level3_Shift), NamedKey::AltGr);
    EXPECT_EQ(key_of_keysym(sym::a), NamedKey::KeyA);
    EXPECT_EQ(key_of_keysym(sym::Print), NamedKey::PrintScreen);
    EXPECT_EQ(key_of_keysym(sym::A), std::nullopt);  // letters by their first level
    EXPECT_EQ(key_of_keysym(0), std::nullopt);
    // Every named key that has a keysym reads back from it as itself or an earlier key.
    for (std::size_t i = 0; i < kNamedKeyCount; ++i) {
        const auto key = static_cast<NamedKey>(i);
        for (std::uint32_t keysym : keysyms_of(key)) {
            const auto back = key_of_keysym(keysym);
            ASSERT_TRUE(back) << named_key_name(key);
            EXPECT_LE(static_cast<std::size_t>(*back), i) << named_key_name(key);
        }
    }
}

TEST(X11Keys, KeycodeForEveryKindOfKey) {
    struct Case {
        HookKey key;
        std::optional<std::uint32_t> keycode;
    };
    const Case cases[] = {
        {HookKey::unknown(0x41), 38},
        {HookKey::unknown(0xFF), std::nullopt},
        {HookKey::raw_key({RawKind::LinuxXorgKeycode, 38}), 38},
        {HookKey::raw_key({RawKind::LinuxXorgKeycode, 7}), std::nullopt},
        {HookKey::raw_key({RawKind::LinuxXorgKeycode, 256}), std::nullopt},
        {HookKey::raw_key({RawKind::LinuxConsoleKeycode, 30}), 38},
        {HookKey::raw_key({RawKind::LinuxConsoleKeycode, 248}), std::nullopt},
        {HookKey::raw_key({RawKind::ScanCode, 0x1E}), 38},
        {HookKey::raw_key({RawKind::ScanCode, 0xE01C}), 104},
        {HookKey::raw_key({RawKind::ScanCode, 0}), std::nullopt},
        {HookKey::raw_key({RawKind::WinVirtualKeycode, 0x41}), 38},
        {HookKey::raw_key({RawKind::MacVirtualKeycode, 0}), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(evdev_us().keycode_for(c.key), c.keycode) << to_string(c.key);
    EXPECT_EQ(xfree86_us().keycode_for(HookKey::raw_key({RawKind::ScanCode, 0xE01C})), 108u);
    EXPECT_TRUE(xfree86_us().has(NamedKey::MetaLeft));
    EXPECT_FALSE(xfree86_us().has(NamedKey::KeyQ));
    EXPECT_FALSE(Keymap().has(NamedKey::KeyA));
}

TEST(X11Buttons, ButtonNumbers) {
    EXPECT_EQ(x_button_of({B::Left, 0}), 1u);
    EXPECT_EQ(x_button_of({B::Middle, 0}), 2u);
    EXPECT_EQ(x_button_of({B::Right, 0}), 3u);
    EXPECT_EQ(x_button_of({B::Unknown, 1}), 8u);
    EXPECT_EQ(x_button_of({B::Unknown, 2}), 9u);
    EXPECT_EQ(x_button_of({B::Unknown, 248}), 255u);
    EXPECT_EQ(x_button_of({B::Unknown, 0}), std::nullopt);
    EXPECT_EQ(x_button_of({B::Unknown, 249}), std::nullopt);
    EXPECT_EQ(vertical_wheel_button(3), kWheelUp);
    EXPECT_EQ(vertical_wheel_button(-1), kWheelDown);
    EXPECT_EQ(horizontal_wheel_button(2), kWheelRight);
    EXPECT_EQ(horizontal_wheel_button(-2), kWheelLeft);
    EXPECT_EQ(horizontal_wheel_button(0), 0u);
}

std::array<unsigned char, 32> wire(std::uint8_t type, std::uint8_t detail, std::int16_t root_x = 0,
                                   std::int16_t root_y = 0) {
    std::array<unsigned char, 32> data{};
    data[0] = type;
    data[1] = detail;
    data[20] = static_cast<unsigned char>(static_cast<std::uint16_t>(root_x) & 0xFF);
    data[21] = static_cast<unsigned char>(static_cast<std::uint16_t>(root_x) >> 8);
    data[22] = static_cast<unsigned char>(static_cast<std::uint16_t>(root_y) & 0xFF);
    data[23] = static_cast<unsigned char>(static_cast<std::uint16_t>(root_y) >> 8);
    return data;
}

TEST(X11Record, DecodesDeviceEvents) {
    struct Case {
        std::array<unsigned char, 32> data;
        std::optional<InputEventKind> kind;
        std::uint32_t platform_code = 0;
        std::uint32_t position_code = 0;
    };
    const Case cases[] = {
        {wire(kKeyPress, 38), KeyPress{NamedKey::KeyA}, 38, 0x1E},
        {wire(kKeyRelease | 0x80, 38), KeyRelease{NamedKey::KeyA}, 38, 0x1E},  // sent by a client
        {wire(kKeyPress, 108), KeyPress{NamedKey::AltGr}, 108, 0xE038},
        {wire(kKeyPress, 255), KeyPress{HookKey::raw_key({RawKind::LinuxXorgKeycode, 255})}, 255, 0},
        {wire(kButtonPress, 1), ButtonPress{{B::Left, 0}}},
        {wire(kButtonRelease, 2), ButtonRelease{{B::Middle, 0}}},
        {wire(kButtonPress, 3), ButtonPress{{B::Right, 0}}},
        {wire(kButtonPress, 8), ButtonPress{{B::Unknown, 1}}},
        {wire(kButtonRelease, 9), ButtonRelease{{B::Unknown, 2}}},
        {wire(kButtonPress, 4), Wheel{0, 1}},
        {wire(kButtonPress, 5), Wheel{0, -1}},
        {wire(kButtonPress, 6), Wheel{-1, 0}},
        {wire(kButtonPress, 7), Wheel{1, 0}},
        {wire(kButtonRelease, 4), std::nullopt},
        {wire(kMotionNotify, 0, -5, 300), MouseMove{-5, 300}},
        {wire(12, 0), std::nullopt},  // Expose
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.data[0]) * 1000 + c.data[1]);
        const auto decoded = decode_device_event(c.data.data(), c.data.size(), evdev_us());
        ASSERT_EQ(decoded.has_value(), c.kind.has_value());
        if (!decoded) continue;
        EXPECT_EQ(decoded->kind, *c.kind);
        EXPECT_EQ(decoded->platform_code, c.platform_code);
        EXPECT_EQ(decoded->position_code, c.position_code);
    }
    const auto press = wire(kKeyPress, 38);
    EXPECT_EQ(decode_device_event(press.data(), 31, evdev_us()), std::nullopt);
    EXPECT_EQ(decode_device_event(nullptr, 32, evdev_us()), std::nullopt);
    // Under the xfree86 rules the same code is another key.
    const auto super = wire(kKeyPress, 115);
    EXPECT_EQ(decode_device_event(super.data(), super.size(), xfree86_us())->kind,
              InputEventKind{KeyPress{NamedKey::MetaLeft}});
}

char32_t latin_lower(char32_t c) {
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    return c;
}

TEST(X11Windows, TitleSearch) {
    EXPECT_TRUE(title_contains("Tapix Test Window", "test win", latin_lower));
    EXPECT_TRUE(title_contains("CAFÉ menu", "café", latin_lower));
    EXPECT_TRUE(title_contains("anything", "", latin_lower));
    EXPECT_FALSE(title_contains("", "", latin_lower));
    EXPECT_FALSE(title_contains("Tapix", "tapix window", latin_lower));
    EXPECT_FALSE(title_contains("bad \xFF title", "bad", latin_lower));

    EXPECT_EQ(decode_utf8("\xC3\xA9"), std::u32string(U"\u00E9"));
    EXPECT_EQ(decode_utf8("\xF0\x9F\x98\x80"), std::u32string(U"\U0001F600"));
    EXPECT_EQ(decode_utf8("\xC0\x80"), std::nullopt);      // overlong
    EXPECT_EQ(decode_utf8("\xED\xA0\x80"), std::nullopt);  // a surrogate
    EXPECT_EQ(decode_utf8("\xE2\x82"), std::nullopt);      // cut short

    EXPECT_EQ(clamp_coordinate(40000), 32767);
    EXPECT_EQ(clamp_coordinate(-40000.5), -32768);
    EXPECT_EQ(clamp_coordinate(12.9), 12);
}

}  // namespace
