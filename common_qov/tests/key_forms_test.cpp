#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common_qov/data/key_forms.hpp"
#include "jsonio/jsonio.hpp"

namespace {

using base::HookButton;
using base::KeyCode;
using base::KeyId;
using base::MouseKey;
using base::NativeKeyId;

std::string fault_key(std::string_view text) {
    auto r = jsonio::from_json<KeyId>(text);
    return r ? std::string("ok") : r.error().message;
}

TEST(KeyForms, EveryNamedKeyRoundTrips) {
    for (std::size_t i = 1; i < base::kKeyCodeCount; ++i) {
        KeyId key(static_cast<KeyCode>(i));
        auto text = jsonio::to_json(key);
        EXPECT_EQ(text, "\"" + std::string(base::kKeyCodeNames[i]) + "\"");
        EXPECT_EQ(*jsonio::from_json<KeyId>(text), key);
    }
}

TEST(KeyForms, KeysWithoutNames) {
    KeyId win = KeyId::unidentified({NativeKeyId::Kind::Windows, 65});
    EXPECT_EQ(jsonio::to_json(win), R"({"Unidentified":{"Windows":65}})");
    EXPECT_EQ(jsonio::to_text(win), "Unidentified(Windows(65))");
    EXPECT_EQ(*jsonio::from_json<KeyId>(R"({"Unidentified":{"Windows":65}})"), win);
    EXPECT_EQ(jsonio::to_json(KeyId::unidentified({})), R"({"Unidentified":"Unidentified"})");
    EXPECT_EQ(*jsonio::from_json<KeyId>(R"({"KeyW":null})"), KeyId(KeyCode::KeyW));
    EXPECT_EQ(*jsonio::from_json<KeyId>(R"({"Unidentified":{"Xkb":4294967295}})"),
              KeyId::unidentified({NativeKeyId::Kind::Xkb, 4294967295U}));
    EXPECT_EQ(fault_key(R"("Unidentified")"), "invalid type: unit variant, expected newtype variant");
    EXPECT_EQ(fault_key(R"({"Unidentified":{"MacOS":65536}})"),
              "invalid value: integer `65536`, expected u16");
    EXPECT_EQ(fault_key(R"({"Unidentified":"Android"})"),
              "invalid type: unit variant, expected newtype variant");
    EXPECT_EQ(
        fault_key(R"({"Unidentified":{"Linux":1}})"),
        "unknown variant `Linux`, expected one of `Unidentified`, `Android`, `MacOS`, `Windows`, `Xkb`");
    auto unknown = fault_key(R"("keyw")");
    EXPECT_EQ(unknown.rfind(
                  "unknown variant `keyw`, expected one of `Unidentified`, `Backquote`, `Backslash`, ", 0),
              0U);
    EXPECT_NE(unknown.find(", `F34`, `F35`"), std::string::npos);
    EXPECT_EQ(fault_key(R"({"KeyW":null,"KeyA":null})"), "expected value");
}

TEST(KeyForms, MouseButtons) {
    EXPECT_EQ(jsonio::to_json(MouseKey{MouseKey::Kind::Forward}), "\"Forward\"");
    EXPECT_EQ(jsonio::to_json(MouseKey{MouseKey::Kind::Other, 8}), R"({"Other":8})");
    EXPECT_EQ(jsonio::from_json<MouseKey>(R"({"Other":65536})").error().message,
              "invalid value: integer `65536`, expected u16");
    EXPECT_EQ(jsonio::from_json<MouseKey>(R"("Other")").error().message,
              "invalid type: unit variant, expected newtype variant");

    EXPECT_EQ(*jsonio::from_json<HookButton>(R"({"Unknown":4294967295})"),
              (HookButton{HookButton::Kind::Unknown, 4294967295U}));
    const char* refused[] = {R"({"Unknown":-1})", R"({"Unknown":1.5})", R"({"Unknown":4294967296})",
                             R"("Unknown")", R"("left")"};
    for (auto t : refused) EXPECT_FALSE(jsonio::from_json<HookButton>(t).has_value()) << t;
    EXPECT_EQ(jsonio::from_json<HookButton>(R"("Unknown")").error().message,
              "invalid type: unit variant, expected newtype variant");
    EXPECT_EQ(jsonio::from_json<HookButton>(R"("left")").error().message,
              "unknown variant `left`, expected one of `Left`, `Right`, `Middle`, `Unknown`");
    // Text form, as the control menu prints a changed shortcut.
    EXPECT_EQ(jsonio::to_text(std::optional<HookButton>{{HookButton::Kind::Unknown, 4}}), "Some(Unknown(4))");
    EXPECT_EQ(jsonio::to_text(std::optional<HookButton>{{HookButton::Kind::Middle}}), "Some(Middle)");
    EXPECT_EQ(jsonio::to_text(std::optional<HookButton>{}), "None");
}

}  // namespace
