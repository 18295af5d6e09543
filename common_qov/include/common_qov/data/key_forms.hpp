#pragma once
// JSON and text forms of the key and mouse-button values of the key-binding records:
// a named key is its name ("KeyW"), a key without a name {"Unidentified": <native>}, a native
// code "Unidentified" or {"Windows": 65} and the like; mouse buttons "Left" ... or
// {"Other": n} / {"Unknown": n}.
#include <array>
#include <string_view>

#include "base/keys.hpp"
#include "jsonio/describe.hpp"

namespace base {

inline constexpr std::array<std::string_view, 5> kNativeKeyIdNames = {"Unidentified", "Android", "MacOS",
                                                                      "Windows", "Xkb"};
inline constexpr std::array<std::string_view, 6> kMouseKeyNames = {"Left", "Right",   "Middle",
                                                                   "Back", "Forward", "Other"};
inline constexpr std::array<std::string_view, 4> kHookButtonNames = {"Left", "Right", "Middle", "Unknown"};

constexpr auto describe(jsonio::type_t<NativeKeyId>) {
    using K = NativeKeyId::Kind;
    return jsonio::tagged("NativeKeyId", &NativeKeyId::kind, kNativeKeyIdNames,
                          jsonio::newtype(K::Android, &NativeKeyId::code),
                          jsonio::newtype<std::uint16_t>(K::MacOS, &NativeKeyId::code),
                          jsonio::newtype<std::uint16_t>(K::Windows, &NativeKeyId::code),
                          jsonio::newtype(K::Xkb, &NativeKeyId::code));
}

constexpr auto describe(jsonio::type_t<KeyId>) {
    return jsonio::tagged("KeyId", &KeyId::code, kKeyCodeNames,
                          jsonio::newtype(KeyCode::Unidentified, &KeyId::native));
}

constexpr auto describe(jsonio::type_t<MouseKey>) {
    return jsonio::tagged("MouseKey", &MouseKey::kind, kMouseKeyNames,
                          jsonio::newtype(MouseKey::Kind::Other, &MouseKey::other));
}

constexpr auto describe(jsonio::type_t<HookButton>) {
    return jsonio::tagged("HookButton", &HookButton::kind, kHookButtonNames,
                          jsonio::newtype(HookButton::Kind::Unknown, &HookButton::unknown));
}

}  // namespace base
