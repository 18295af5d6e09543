#include "tapix/hook_key.hpp"

#include "tapix/events.hpp"

#include <gtest/gtest.h>

#include <set>

namespace {

using tapix::HookKey;
using tapix::NamedKey;
using tapix::RawKey;
using tapix::RawKind;

struct Row {
    NamedKey key;
    const char* name;
    std::optional<std::uint32_t> virtual_key;
    std::optional<std::uint32_t> scan_code;
};

constexpr auto none = std::nullopt;

// Rows of the key table, chosen to cover every kind of entry: extended scan codes, keys that
// share a virtual-key code, keys with no scan code and keys with no code at all.
const Row kRows[] = {
    {NamedKey::Alt, "Alt", 0xA4, 0x38},
    {NamedKey::AltGr, "AltGr", 0xA5, 0xE038},
    {NamedKey::ControlRight, "ControlRight", 0xA3, 0xE01D},
    {NamedKey::F10, "F10", 0x79, 0x44},
    {NamedKey::F13, "F13", 0x7C, 0x64},
    {NamedKey::F24, "F24", 0x87, 0x76},
    {NamedKey::F2, "F2", 0x71, 0x3C},
    {NamedKey::F9, "F9", 0x78, 0x43},
    {NamedKey::MetaLeft, "MetaLeft", 0x5B, 0xE05B},
    {NamedKey::Return, "Return", 0x0D, 0x1C},
    {NamedKey::ShiftRight, "ShiftRight", 0xA1, 0x36},
    {NamedKey::PrintScreen, "PrintScreen", 0x2C, 0xE037},
    {NamedKey::Pause, "Pause", 0x13, 0x00},
    {NamedKey::NumLock, "NumLock", 0x90, 0x45},
    {NamedKey::Num0, "Num0", 0x30, 0x0B},
    {NamedKey::KeyQ, "KeyQ", 0x51, 0x10},
    {NamedKey::KeyA, "KeyA", 0x41, 0x1E},
    {NamedKey::KeyM, "KeyM", 0x4D, 0x32},
    {NamedKey::SemiColon, "SemiColon", 0xBA, 0x27},
    {NamedKey::BackSlash, "BackSlash", 0xDC, 0x2B},
    {NamedKey::IntlBackslash, "IntlBackslash", 0xE2, 0x56},
    {NamedKey::IntlRo, "IntlRo", 0xE2, 0x73},
    {NamedKey::IntlYen, "IntlYen", 0xDC, 0x7D},
    {NamedKey::KanaMode, "KanaMode", 0x00, 0x70},
    {NamedKey::Dot, "Dot", 0xBE, 0x34},
    {NamedKey::KpReturn, "KpReturn", 0x0D, 0xE01C},
    {NamedKey::KpDivide, "KpDivide", 0x6F, 0xE035},
    {NamedKey::KpEqual, "KpEqual", 0x00, 0x59},
    {NamedKey::Kp0, "Kp0", 0x60, 0x52},
    {NamedKey::Kp9, "Kp9", 0x69, 0x49},
    {NamedKey::VolumeMute, "VolumeMute", 0xAD, 0xE020},
    {NamedKey::Lang1, "Lang1", 0x1D, 0x7B},
    {NamedKey::Lang5, "Lang5", 0x00, 0x76},
    {NamedKey::Function, "Function", none, none},
    {NamedKey::Apps, "Apps", 0x5D, 0xE05D},
    {NamedKey::Kana, "Kana", 0x15, 0x80},
    {NamedKey::Hangul, "Hangul", none, none},
    {NamedKey::Hanja, "Hanja", 0x19, 0xF1},
    {NamedKey::Hanji, "Hanji", none, none},
    {NamedKey::Sleep, "Sleep", 0x5F, 0x00},
    {NamedKey::Separator, "Separator", 0x6C, 0x00},
};

TEST(HookKey, TableRowsGiveTheirCodesAndNames) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(tapix::named_key_name(row.key), row.name);
        EXPECT_EQ(tapix::named_key_from_name(row.name), row.key);
        EXPECT_EQ(tapix::to_string(HookKey(row.key)), row.name);
        EXPECT_EQ(tapix::virtual_key_of(row.key), row.virtual_key);
        EXPECT_EQ(tapix::scan_code_of(row.key), row.scan_code);
    }
}

TEST(HookKey, DeclarationOrderHasEveryNameOnce) {
    EXPECT_EQ(tapix::named_key_name(static_cast<NamedKey>(0)), "Alt");
    EXPECT_EQ(tapix::named_key_name(static_cast<NamedKey>(tapix::kNamedKeyCount - 1)), "Separator");
    EXPECT_EQ(tapix::named_key_name(static_cast<NamedKey>(26)), "F2");  // F13..F24 come before F2
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < tapix::kNamedKeyCount; ++i)
        names.insert(tapix::named_key_name(static_cast<NamedKey>(i)));
    EXPECT_EQ(names.size(), tapix::kNamedKeyCount);
    EXPECT_EQ(tapix::named_key_from_name("alt"), std::nullopt);
    EXPECT_EQ(tapix::named_key_from_name("Unknown"), std::nullopt);
}

TEST(HookKey, FromVirtualKeyTakesTheFirstRowOrUnknown) {
    struct Case {
        std::uint32_t code;
        HookKey key;
    };
    const Case cases[] = {
        {0x00, NamedKey::KanaMode},           {0x0D, NamedKey::Return},
        {0xDC, NamedKey::BackSlash},          {0xE2, NamedKey::IntlBackslash},
        {0x5B, NamedKey::MetaLeft},           {0xA5, NamedKey::AltGr},
        {0x6C, NamedKey::Separator},          {0x07, HookKey::unknown(0x07)},
        {0xE3, HookKey::unknown(0xE3)},       {0xFF, HookKey::unknown(0xFF)},
        {0x10000, HookKey::unknown(0x10000)}, {0xFFFFFFFF, HookKey::unknown(0xFFFFFFFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(tapix::key_from_virtual_key(c.code), c.key);
    }
}

TEST(HookKey, EveryVirtualKeyMapsBackToAKeyWithThatCode) {
    for (std::size_t i = 0; i < tapix::kNamedKeyCount; ++i) {
        const HookKey key(static_cast<NamedKey>(i));
        const auto virtual_key = tapix::virtual_key_of(key);
        if (!virtual_key) continue;
        EXPECT_EQ(tapix::virtual_key_of(tapix::key_from_virtual_key(*virtual_key)), virtual_key)
            << tapix::to_string(key);
    }
}

TEST(HookKey, UnknownAndRawKeys) {
    EXPECT_EQ(tapix::virtual_key_of(HookKey::unknown(0xFF)), 0xFFu);
    EXPECT_EQ(tapix::scan_code_of(HookKey::unknown(0xFF)), 0xFFu);
    const HookKey raw = HookKey::raw_key(RawKey{RawKind::ScanCode, 28});
    EXPECT_EQ(tapix::virtual_key_of(raw), std::nullopt);
    EXPECT_EQ(tapix::scan_code_of(raw), std::nullopt);

    EXPECT_EQ(tapix::to_string(HookKey::unknown(255)), "Unknown(255)");
    EXPECT_EQ(tapix::to_string(raw), "RawKey(ScanCode(28))");
    EXPECT_EQ(tapix::to_string(HookKey::raw_key(RawKey{RawKind::LinuxXorgKeycode, 38})),
              "RawKey(LinuxXorgKeycode(38))");
    EXPECT_EQ(tapix::to_string(HookKey::raw_key(RawKey{RawKind::MacVirtualKeycode, 0})),
              "RawKey(MacVirtualKeycode(0))");

    EXPECT_NE(HookKey::unknown(5), HookKey::raw_key(RawKey{RawKind::WinVirtualKeycode, 5}));
    EXPECT_NE(HookKey::raw_key(RawKey{RawKind::ScanCode, 5}),
              HookKey::raw_key(RawKey{RawKind::LinuxConsoleKeycode, 5}));
    EXPECT_EQ(HookKey(NamedKey::KeyA), HookKey(NamedKey::KeyA));
}

TEST(HookKey, FromScanCode) {
    EXPECT_EQ(tapix::key_from_scan_code(0x1C), NamedKey::Return);
    EXPECT_EQ(tapix::key_from_scan_code(0xE01C), NamedKey::KpReturn);
    EXPECT_EQ(tapix::key_from_scan_code(0x76), NamedKey::F24);  // F24 comes before Lang5
    EXPECT_EQ(tapix::key_from_scan_code(0), std::nullopt);
    EXPECT_EQ(tapix::key_from_scan_code(0x1C00), std::nullopt);
}

}  // namespace

namespace {

TEST(HookErrors, TextForms) {
    using E = tapix::HookListenError::Kind;
    EXPECT_EQ(tapix::to_string(tapix::HookListenError{E::KeyHookError, 5}), "KeyHookError(5)");
    EXPECT_EQ(tapix::to_string(tapix::HookListenError{E::MouseHookError, 1428}), "MouseHookError(1428)");
    EXPECT_EQ(tapix::to_string(tapix::HookListenError{E::XRecordExtensionError, 0}), "XRecordExtensionError");
    EXPECT_EQ(tapix::to_string(tapix::HookListenError{E::MissingDisplayError, 7}), "MissingDisplayError");
    EXPECT_EQ(tapix::to_string(tapix::SimulateError{}), "SimulateError");
}

}  // namespace
