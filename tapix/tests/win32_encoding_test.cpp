#include "tapix/detail/win32_encoding.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace tapix;
using namespace tapix::win32;
using B = HookButton::Kind;

HookButton unknown_button(std::uint32_t n) {
    return HookButton{B::Unknown, n};
}

TEST(Win32Hook, KeyboardMessages) {
    struct Case {
        std::uint32_t message, virtual_key, scan_code;
        std::optional<InputEventKind> kind;
        std::uint32_t platform_code;
    };
    const Case cases[] = {
        {kWmKeyDown, 0x5B, 0x5B, KeyPress{NamedKey::MetaLeft}, 0x5B},
        {kWmSysKeyDown, 0xA5, 0x38, KeyPress{NamedKey::AltGr}, 0xA5},
        {kWmKeyUp, 0x0D, 0x1C, KeyRelease{NamedKey::Return}, 0x0D},  // the keypad Enter too
        {kWmSysKeyUp, 0xA4, 0x38, KeyRelease{NamedKey::Alt}, 0xA4},
        {kWmKeyDown, 0x07, 0x00, KeyPress{HookKey::unknown(0x07)}, 0x07},
        {kWmKeyDown, kVkPacket, 0x20AC, KeyPress{HookKey::unknown(0x20AC)}, 0x20AC},
        {kWmKeyDown, 0x1005B, 0x00, KeyPress{NamedKey::MetaLeft}, 0x5B},  // low 16 bits only
        {0x102, 0x41, 0x1E, std::nullopt, 0},                             // WM_CHAR
        {0x103, 0x41, 0x1E, std::nullopt, 0},                             // WM_DEADCHAR
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const auto converted = convert_keyboard_message(c.message, c.virtual_key, c.scan_code);
        ASSERT_EQ(converted.has_value(), c.kind.has_value());
        if (!converted) continue;
        EXPECT_EQ(converted->kind, *c.kind);
        EXPECT_EQ(converted->platform_code, c.platform_code);
    }
}

TEST(Win32Hook, MouseMessages) {
    struct Case {
        std::uint32_t message;
        std::int32_t x, y;
        std::uint32_t mouse_data;
        std::optional<InputEventKind> kind;
    };
    const auto wheel = [](std::int16_t amount) {
        return static_cast<std::uint32_t>(static_cast<std::uint16_t>(amount)) << 16;
    };
    const Case cases[] = {
        {kWmMouseMove, -5, 20, 0, MouseMove{-5, 20}},
        {kWmLButtonDown, 0, 0, 0, ButtonPress{{B::Left, 0}}},
        {kWmLButtonUp, 0, 0, 0, ButtonRelease{{B::Left, 0}}},
        {kWmRButtonDown, 0, 0, 0, ButtonPress{{B::Right, 0}}},
        {kWmRButtonUp, 0, 0, 0, ButtonRelease{{B::Right, 0}}},
        {kWmMButtonDown, 0, 0, 0, ButtonPress{{B::Middle, 0}}},
        {kWmMButtonUp, 0, 0, 0, ButtonRelease{{B::Middle, 0}}},
        {kWmXButtonDown, 0, 0, 0x0001'0000, ButtonPress{unknown_button(1)}},
        {kWmXButtonUp, 0, 0, 0x0002'0000, ButtonRelease{unknown_button(2)}},
        {kWmXButtonDown, 0, 0, 0x0301'0000, ButtonPress{unknown_button(1)}},  // low byte of the high word
        {kWmMouseWheel, 0, 0, wheel(120), Wheel{0, 1}},
        {kWmMouseWheel, 0, 0, wheel(60), Wheel{0, 0}},
        {kWmMouseWheel, 0, 0, wheel(-60), Wheel{0, 0}},
        {kWmMouseWheel, 0, 0, wheel(-240), Wheel{0, -2}},
        {kWmMouseWheel, 0, 0, wheel(-32768), Wheel{0, -273}},
        {kWmMouseHWheel, 0, 0, wheel(360), Wheel{3, 0}},
        {0x203, 0, 0, 0, std::nullopt},  // double click
        {0x20D, 0, 0, 0, std::nullopt},  // X-button double click
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(convert_mouse_message(c.message, c.x, c.y, c.mouse_data), c.kind);
    }
}

TEST(Win32Hook, PositionCode) {
    EXPECT_EQ(hook_position_code(0x38, true), 0xE038u);
    EXPECT_EQ(hook_position_code(0x1C, true), 0xE01Cu);
    EXPECT_EQ(hook_position_code(0x1C, false), 0x1Cu);
    EXPECT_EQ(hook_position_code(0x36, true), 0x36u);
    EXPECT_EQ(hook_position_code(0x45, true), 0x45u);
}

TEST(Win32Simulate, AbsoluteMoveOnTheVirtualScreen) {
    struct Case {
        double x, y;
        std::int32_t width, height;
        std::optional<AbsoluteMove> move;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {0, 0, 1920, 1080, AbsoluteMove{34, 60}},
        {1919, 1079, 1920, 1080, AbsoluteMove{65535, 65535}},
        {959.9, 539.5, 1920, 1080, AbsoluteMove{32767, 32767}},  // truncated before scaling
        {-1.7, -1, 1920, 1080, AbsoluteMove{0, 0}},
        {nan, nan, 1920, 1080, AbsoluteMove{34, 60}},
        {40000, 0, 1920, 1080, AbsoluteMove{-871615, 60}},  // the product wraps in 32 bits
        {1e12, 0, 1920, 1080, AbsoluteMove{-1118481, 60}},  // saturated, then X + 1 wraps
        {0, 0, 0, 1080, std::nullopt},
        {0, 0, 1920, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(absolute_move(c.x, c.y, c.width, c.height), c.move);
    }
    EXPECT_EQ(to_i32_saturated(-1e300), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(to_i32_saturated(-2.9), -2);
}

TEST(Win32Simulate, WheelMouseDataAndItsLimits) {
    struct Case {
        std::int64_t delta;
        std::optional<std::int32_t> data;
    };
    const Case cases[] = {
        {1, 120},      {-1, -120},  {273, 32760},          {274, -32656},          {300, -29536},
        {32767, -120}, {-32768, 0}, {32768, std::nullopt}, {-32769, std::nullopt}, {40000, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delta);
        EXPECT_EQ(wheel_mouse_data(c.delta), c.data);
    }
}

TEST(Win32Simulate, KeyCodesForInjection) {
    EXPECT_EQ(key_codes_for_injection(NamedKey::KeyA), (KeyCodes{0x41, 0x1E}));
    EXPECT_EQ(key_codes_for_injection(NamedKey::Pause), (KeyCodes{0x13, 0}));
    EXPECT_EQ(key_codes_for_injection(HookKey::unknown(0x41)), (KeyCodes{0x41, 0x1E}));  // becomes KeyA
    EXPECT_EQ(key_codes_for_injection(HookKey::unknown(0xFF)), (KeyCodes{0xFF, 0xFF}));
    for (NamedKey key : {NamedKey::Function, NamedKey::Hangul, NamedKey::Hanji})
        EXPECT_EQ(key_codes_for_injection(key), std::nullopt) << named_key_name(key);
    EXPECT_EQ(key_codes_for_injection(HookKey::raw_key(RawKey{RawKind::ScanCode, 0x1E})), std::nullopt);
}

TEST(Win32Simulate, KeyboardInputRecords) {
    struct Case {
        KeyCodes codes;
        bool release;
        std::uint32_t language;
        KeyboardInput input;
    };
    const Case cases[] = {
        {{0x41, 0x1E}, false, 0x409, {0, 0x1E, kKeyEventScanCode}},
        {{0x41, 0x1E}, true, 0x409, {0, 0x1E, kKeyEventScanCode | kKeyEventKeyUp}},
        {{0xA5, 0xE038}, false, 0x409, {0, 0xE038, kKeyEventScanCode | kKeyEventExtendedKey}},
        {{0xA5, 0xE038}, true, 0x412, {0, 0xE038, 0xB}},
        {{0x19, 0xF1}, false, 0x409, {0, 0xF1, kKeyEventScanCode}},  // not an extended code
        {{0x13, 0}, false, 0x409, {0x13, 0, 0}},
        {{0x13, 0}, true, 0x409, {0x13, 0, kKeyEventKeyUp}},
        {{165, 0}, false, 0x412, {21, 0, 0}},       // right Alt on a Korean layout: VK_HANGUL
        {{165, 0}, false, 0xE0010412, {21, 0, 0}},  // the language is the layout's low word
        {{165, 0}, false, 0x409, {165, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codes.virtual_key);
        EXPECT_EQ(named_key_input(c.codes, c.release, c.language), c.input);
    }
    EXPECT_EQ(scan_code_input(0xE1FF, false).flags, kKeyEventScanCode | kKeyEventExtendedKey);
    EXPECT_EQ(scan_code_input(0xE200, false).flags, kKeyEventScanCode);
    EXPECT_EQ(scan_code_input(0xDFFF, true).flags, kKeyEventScanCode | kKeyEventKeyUp);
}

TEST(Win32Simulate, MouseButtonRecords) {
    struct Case {
        HookButton button;
        bool release;
        MouseButtonInput input;
    };
    const Case cases[] = {
        {{B::Left, 0}, false, {0x2, 0}},       {{B::Left, 0}, true, {0x4, 0}},
        {{B::Right, 0}, false, {0x8, 0}},      {{B::Right, 0}, true, {0x10, 0}},
        {{B::Middle, 0}, false, {0x20, 0}},    {{B::Middle, 0}, true, {0x40, 0}},
        {unknown_button(1), false, {0x80, 1}}, {unknown_button(2), true, {0x100, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(mouse_button_input(c.button, c.release), c.input);
}

TEST(Win32Post, ButtonMessagesAndCoordinates) {
    EXPECT_EQ(button_message({B::Left, 0}, false), 0x201u);
    EXPECT_EQ(button_message({B::Left, 0}, true), 0x202u);
    EXPECT_EQ(button_message({B::Right, 0}, false), 0x204u);
    EXPECT_EQ(button_message({B::Right, 0}, true), 0x205u);
    EXPECT_EQ(button_message({B::Middle, 0}, false), 0x207u);
    EXPECT_EQ(button_message({B::Middle, 0}, true), 0x208u);
    EXPECT_EQ(button_message(unknown_button(1), false), std::nullopt);

    struct Case {
        double x, y;
        std::uint32_t lparam;
    };
    const Case cases[] = {
        {-5, 70000, 4464u << 16}, {100.7, 200.2, 100u | (200u << 16)}, {70000, 5, 0xFFFFu | (5u << 16)},
        {std::nan(""), -3, 0},    {1e20, 1e20, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(button_lparam(c.x, c.y), c.lparam);
    }
    EXPECT_EQ(point_lparam(-3, 10), 0xFFFDu | (10u << 16));
    EXPECT_EQ(point_lparam(0x12345, 7), 0x2345u | (7u << 16));
}

TEST(Win32Post, KeyAndWheelMessageWords) {
    EXPECT_EQ(key_lparam(0x1E, false), 0x001E0000u);
    EXPECT_EQ(key_lparam(0x1E, true), 0xC01E0000u);
    EXPECT_EQ(key_lparam(0xE038, false), 0x01380000u);
    EXPECT_EQ(key_lparam(0xE038, true), 0xC1380000u);
    EXPECT_EQ(key_lparam(0xE200, false), 0x00000000u);

    EXPECT_EQ(wheel_wparam(1), 0x00780000u);
    EXPECT_EQ(wheel_wparam(-1), 0xFF880000u);
    EXPECT_EQ(wheel_wparam(300), 0x8CA00000u);  // no 16-bit limit when posting
    EXPECT_EQ(wheel_wparam(0), 0u);
}

}  // namespace
