#include <gtest/gtest.h>

#include <set>
#include <string>

#include "jsonio/jsonio.hpp"
#include "records/testing/read_fault.hpp"
#include "skydeck/data/global_hotkeys.hpp"
#include "skydeck/data/input_controller.hpp"

using records::samples::read_fault;

namespace {

using base::HookButton;
using base::KeyCode;
using base::KeyId;
using skydeck::data::InputAction;
using skydeck::data::InputController;
using skydeck::hotkey::GlobalHotKeys;
using skydeck::hotkey::HotkeyAction;

// One frame of keyboard state.
struct Frame {
    std::set<KeyCode> held, went_down;
    bool pressed(KeyId k) const { return held.contains(k.code); }
    bool just_pressed(KeyId k) const { return went_down.contains(k.code); }
};

constexpr std::string_view kControllerTail =
    R"("mouse_key_grab_to_move":"Left","mouse_key_grab_to_rotate":{"Other":9},"sensitivity":1.0,)"
    R"("rotation_sensitivity":0.5,"walk_speed":2.0,"run_speed":6.0})";

std::string controller(std::string_view bindings) {
    return R"({"key_bindings":)" + std::string(bindings) + "," + std::string(kControllerTail);
}

TEST(InputController, JsonForms) {
    auto c = jsonio::from_json<InputController>(controller(R"({"Run":["ShiftLeft"]})"));
    ASSERT_TRUE(c) << c.error().text();
    EXPECT_EQ(jsonio::to_json(*c), controller(R"({"Run":["ShiftLeft"]})"));
    EXPECT_EQ(c->mouse_key_grab_to_rotate, (base::MouseKey{base::MouseKey::Kind::Other, 9}));
    EXPECT_EQ(
        jsonio::to_json_pretty(*c),
        "{\n  \"key_bindings\": {\n    \"Run\": [\n      \"ShiftLeft\"\n    ]\n  },\n"
        "  \"mouse_key_grab_to_move\": \"Left\",\n  \"mouse_key_grab_to_rotate\": {\n    \"Other\": 9\n  },\n"
        "  \"sensitivity\": 1.0,\n  \"rotation_sensitivity\": 0.5,\n  \"walk_speed\": 2.0,\n  \"run_speed\": "
        "6.0\n}");
    InputController empty_list;
    empty_list.key_bindings[InputAction::Up] = {};
    EXPECT_NE(jsonio::to_json(empty_list).find(R"({"Up":[]})"), std::string::npos);
}

TEST(InputController, ReadingRules) {
    struct Case {
        std::string text;
        std::string_view fault;
    };
    const Case cases[] = {
        {controller("{}"), "ok"},
        {controller(R"({"recenter":["KeyR"]})"),
         "unknown variant `recenter`, expected one of `Forward`, `Back`, `Left`, `Right`, `Up`, `Down`, "
         "`Run`, "
         "`Recenter`, `StartCalibration`, `CurvatureIncrease`, `CurvatureDecrease`, `SyncDisplaysPositions`"},
        {controller(R"({"Forward":["KeyW","KeyW"]})"), "ok"},
        {controller(R"({"Forward":null})"), "invalid type: null, expected a sequence"},
        {controller(R"({"Forward":"KeyW"})"), "invalid type: string \"KeyW\", expected a sequence"},
        {controller(R"({"Forward":["KeyQ","Unidentified"]})"),
         "invalid type: unit variant, expected newtype variant"},
        {controller(R"({"Forward":[{"KeyW":null}]})"), "ok"},
        {controller(R"([])"), "invalid type: sequence, expected a map"},
        {R"({"key_bindings":{},"mouse_key_grab_to_move":{"Other":65536},"mouse_key_grab_to_rotate":"Left",)"
         R"("sensitivity":1,"rotation_sensitivity":1,"walk_speed":1,"run_speed":1})",
         "invalid value: integer `65536`, expected u16"},
        {R"({"key_bindings":{}})", "missing field `mouse_key_grab_to_move`"},
        {R"([{},"Left","Right",1,1,1])", "invalid length 6, expected struct InputController with 7 elements"},
        {R"([{},"Left","Right",1,1,1,1])", "ok"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_fault<InputController>(c.text), c.fault) << c.text;
    auto dup = jsonio::from_json<InputController>(controller(R"({"Run":["KeyA"],"Run":["KeyB","KeyC"]})"));
    ASSERT_TRUE(dup);
    EXPECT_EQ(dup->keys_for(InputAction::Run)->size(), 2U);  // the later entry
    auto twice = jsonio::from_json<InputController>(controller(R"({"Forward":["KeyW","KeyW"]})"));
    EXPECT_EQ(twice->keys_for(InputAction::Forward), (std::vector<KeyId>{KeyCode::KeyW, KeyCode::KeyW}));
}

TEST(InputController, Queries) {
    InputController c;
    c.key_bindings[InputAction::Run] = {KeyCode::ShiftLeft, KeyCode::KeyW};
    c.key_bindings[InputAction::Up] = {};

    Frame together{{KeyCode::ShiftLeft, KeyCode::KeyW}, {KeyCode::ShiftLeft, KeyCode::KeyW}};
    EXPECT_TRUE(c.is_action_just_pressed(InputAction::Run, together));
    EXPECT_TRUE(c.is_action_pressed(InputAction::Run, together));

    Frame shift_first{{KeyCode::ShiftLeft, KeyCode::KeyW}, {KeyCode::KeyW}};
    EXPECT_FALSE(c.is_action_just_pressed(InputAction::Run, shift_first));
    EXPECT_TRUE(c.is_action_pressed(InputAction::Run, shift_first));

    Frame only_w{{KeyCode::KeyW}, {KeyCode::KeyW}};
    EXPECT_FALSE(c.is_action_pressed(InputAction::Run, only_w));

    // An empty list binds nothing; an action without an entry has no keys.
    EXPECT_FALSE(c.is_action_pressed(InputAction::Up, together));
    EXPECT_FALSE(c.is_action_just_pressed(InputAction::Up, together));
    EXPECT_EQ(c.keys_for(InputAction::Up), std::vector<KeyId>{});
    EXPECT_FALSE(c.is_action_pressed(InputAction::Down, together));
    EXPECT_EQ(c.keys_for(InputAction::Down), std::nullopt);

    auto parsed = jsonio::from_json<InputController>(controller("{}"));
    ASSERT_TRUE(parsed);
    const InputController& none = *parsed;
    for (std::size_t i = 0; i < skydeck::data::kInputActionNames.size(); ++i) {
        auto a = static_cast<InputAction>(i);
        EXPECT_FALSE(none.is_action_pressed(a, together));
        EXPECT_FALSE(none.is_action_just_pressed(a, together));
        EXPECT_EQ(none.keys_for(a), std::nullopt);
    }
}

TEST(GlobalHotKeys, JsonForms) {
    GlobalHotKeys h;
    h.hotkeys[HotkeyAction::Recenter] = std::nullopt;
    h.mouse_shortcuts[HotkeyAction::BackToArSpace] = HookButton{HookButton::Kind::Unknown, 4294967295U};
    EXPECT_EQ(jsonio::to_json(h),
              R"({"hotkeys":{"Recenter":null},"mouse_shortcuts":{"BackToArSpace":{"Unknown":4294967295}}})");
    EXPECT_EQ(*jsonio::from_json<GlobalHotKeys>(jsonio::to_json_pretty(h)), h);
    auto read = jsonio::from_json<GlobalHotKeys>(
        R"({"mouse_shortcuts":{"Recenter":"Middle"},"hotkeys":{"BringAppToCurrentDisplay":["ControlLeft","KeyB"]}})");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->hotkeys.at(HotkeyAction::BringAppToCurrentDisplay)->size(), 2U);
    EXPECT_EQ(
        read_fault<GlobalHotKeys>(R"({"hotkeys":{"Exit":null},"mouse_shortcuts":{}})"),
        "unknown variant `Exit`, expected one of `BackToArSpace`, `BringAppToCurrentDisplay`, `Recenter`");
    EXPECT_EQ(read_fault<GlobalHotKeys>(R"({"hotkeys":{},"mouse_shortcuts":{"Recenter":"Unknown"}})"),
              "invalid type: unit variant, expected newtype variant");
    EXPECT_EQ(read_fault<GlobalHotKeys>(R"([{}])"),
              "invalid length 1, expected struct GlobalHotKeys with 2 elements");
    EXPECT_TRUE(jsonio::from_json<GlobalHotKeys>(R"([{},{}])").has_value());
}

}  // namespace
