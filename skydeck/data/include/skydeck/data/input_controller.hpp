#pragma once
// Keys of the scene actions, the mouse buttons that grab a screen, and the movement settings.
#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/keys.hpp"
#include "common_qov/data/key_forms.hpp"
#include "jsonio/describe.hpp"

namespace skydeck::data {

enum class InputAction : std::uint8_t {
    Forward,
    Back,
    Left,
    Right,
    Up,
    Down,
    Run,
    Recenter,
    StartCalibration,
    CurvatureIncrease,
    CurvatureDecrease,
    SyncDisplaysPositions
};

inline constexpr std::array<std::string_view, 12> kInputActionNames = {"Forward",
                                                                       "Back",
                                                                       "Left",
                                                                       "Right",
                                                                       "Up",
                                                                       "Down",
                                                                       "Run",
                                                                       "Recenter",
                                                                       "StartCalibration",
                                                                       "CurvatureIncrease",
                                                                       "CurvatureDecrease",
                                                                       "SyncDisplaysPositions"};

constexpr auto describe(jsonio::type_t<InputAction>) {
    return jsonio::enumeration<InputAction>("InputAction", kInputActionNames);
}

// The keyboard state of one frame: the keys held down and the keys that went down this frame.
template <class K>
concept KeyboardState = requires(const K& k, base::KeyId key) {
    { k.pressed(key) } -> std::convertible_to<bool>;
    { k.just_pressed(key) } -> std::convertible_to<bool>;
};

struct InputController {
    std::unordered_map<InputAction, std::vector<base::KeyId>> key_bindings;
    base::MouseKey mouse_key_grab_to_move{base::MouseKey::Kind::Left};
    base::MouseKey mouse_key_grab_to_rotate{base::MouseKey::Kind::Right};
    float sensitivity = 0;
    float rotation_sensitivity = 0;
    float walk_speed = 0;
    float run_speed = 0;

    // True when every key of the action's combination went down this frame. An action without
    // keys, or bound to an empty list, is never pressed.
    template <KeyboardState K>
    bool is_action_just_pressed(InputAction action, const K& keyboard) const {
        return all_keys(action, [&](base::KeyId key) { return keyboard.just_pressed(key); });
    }
    // True while every key of the action's combination is held.
    template <KeyboardState K>
    bool is_action_pressed(InputAction action, const K& keyboard) const {
        return all_keys(action, [&](base::KeyId key) { return keyboard.pressed(key); });
    }
    // A copy of the action's keys in order; nothing when the action has no entry.
    std::optional<std::vector<base::KeyId>> keys_for(InputAction action) const {
        auto it = key_bindings.find(action);
        if (it == key_bindings.end()) return std::nullopt;
        return it->second;
    }

    bool operator==(const InputController&) const = default;

  private:
    template <class Test>
    bool all_keys(InputAction action, Test&& test) const {
        auto it = key_bindings.find(action);
        if (it == key_bindings.end() || it->second.empty()) return false;
        for (const auto& key : it->second)
            if (!test(key)) return false;
        return true;
    }
};

constexpr auto describe(jsonio::type_t<InputController>) {
    using T = InputController;
    using jsonio::field;
    return jsonio::record("InputController", field("key_bindings", &T::key_bindings),
                          field("mouse_key_grab_to_move", &T::mouse_key_grab_to_move),
                          field("mouse_key_grab_to_rotate", &T::mouse_key_grab_to_rotate),
                          field("sensitivity", &T::sensitivity),
                          field("rotation_sensitivity", &T::rotation_sensitivity),
                          field("walk_speed", &T::walk_speed), field("run_speed", &T::run_speed));
}

}  // namespace skydeck::data
