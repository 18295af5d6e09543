#include "tapix/detail/x11_encoding.hpp"

#include <gtest/gtest.h>

#include <array>

namespace {

using namespace tapix;
using namespace tapix::x11;
using B = HookButton::Kind;

TEST(X11Keys, KeycodesOfNamedKeys) {
    struct Case {
        NamedKey key;
        std::optional<std::uint32_t> keycode;
    };
    const Case cases[] = {
        {NamedKey::Escape, 9},       {NamedKey::KeyA, 38},       {NamedKey::Return, 36},
        {NamedKey::KpReturn, 104},   {NamedKey::Alt, 64},        {NamedKey::AltGr, 108},
        {NamedKey::MetaLeft, 133},   {NamedKey::F12, 96},        {NamedKey::F13, 191},
        {NamedKey::Num0, 19},        {NamedKey::Space, 65},      {NamedKey::Apps, 135},
        {NamedKey::Function, std::nullopt}, {NamedKey::Hangul, std::nullopt},
        {NamedKey::Separator, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(x_keycode_of(c.key), c.keycode) << named_key_name(c.key);
}

TEST(X11Keys, EveryKeycodeMapsBackToAKeyWithThatCode) {
    for (std::size_t i = 0; i < kNamedKeyCount; ++i) {
        const auto key = static_cast<NamedKey>(i);
        const auto keycode = x_keycode_of(key);
        if (!keycode) continue;
        EXPECT_GE(*keycode, kMinKeycode);
        EXPECT_LE(*keycode, kMaxKeycode);
        const HookKey back = key_from_x_keycode(*keycode);
        ASSERT_TRUE(back.is_named()) << named_key_name(key);
        EXPECT_EQ(x_keycode_of(back.named), keycode) << named_key_name(key);
    }
    EXPECT_EQ(key_from_x_keycode(131), HookKey(NamedKey::Lang2));  // shared with Hanja
    EXPECT_EQ(key_from_x_keycode(255), HookKey::raw_key(RawKey{RawKind::LinuxXorgKeycode, 255}));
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
    for (const Case& c : cases) EXPECT_EQ(x_keycode_for(c.key), c.keycode) << to_string(c.key);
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
        const auto decoded = decode_device_event(c.data.data(), c.data.size());
        ASSERT_EQ(decoded.has_value(), c.kind.has_value());
        if (!decoded) continue;
        EXPECT_EQ(decoded->kind, *c.kind);
        EXPECT_EQ(decoded->platform_code, c.platform_code);
        EXPECT_EQ(decoded->position_code, c.position_code);
    }
    const auto press = wire(kKeyPress, 38);
    EXPECT_EQ(decode_device_event(press.data(), 31), std::nullopt);
    EXPECT_EQ(decode_device_event(nullptr, 32), std::nullopt);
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
