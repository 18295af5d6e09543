#pragma once
// Input state and messages. Keys are W3C key codes (base::KeyId); the window shell writes the
// messages, the input systems in PreUpdate turn them into pressed / just pressed / just released.
#include "engine/app.hpp"
#include "engine/time.hpp"

#include "base/keys.hpp"

#include <glm/vec2.hpp>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <vector>

namespace engine {

template <class K>
class ButtonInput {
  public:
    void press(K k) {
        if (!pressed(k)) {
            pressed_.push_back(k);
            just_pressed_.push_back(k);
        }
    }
    void release(K k) {
        auto it = std::find(pressed_.begin(), pressed_.end(), k);
        if (it != pressed_.end()) {
            pressed_.erase(it);
            just_released_.push_back(k);
        }
    }
    void release_all() {
        for (const K& k : pressed_) just_released_.push_back(k);
        pressed_.clear();
    }
    bool pressed(K k) const { return contains(pressed_, k); }
    bool just_pressed(K k) const { return contains(just_pressed_, k); }
    bool just_released(K k) const { return contains(just_released_, k); }
    bool any_pressed(std::initializer_list<K> ks) const { return any(pressed_, ks); }
    bool any_just_pressed(std::initializer_list<K> ks) const { return any(just_pressed_, ks); }
    bool any_just_released(std::initializer_list<K> ks) const { return any(just_released_, ks); }
    const std::vector<K>& get_pressed() const { return pressed_; }
    const std::vector<K>& get_just_pressed() const { return just_pressed_; }
    const std::vector<K>& get_just_released() const { return just_released_; }
    // Start of a frame: nothing is "just" anything any more.
    void clear() {
        just_pressed_.clear();
        just_released_.clear();
    }
    void reset_all() {
        pressed_.clear();
        clear();
    }

  private:
    static bool contains(const std::vector<K>& v, const K& k) {
        return std::find(v.begin(), v.end(), k) != v.end();
    }
    static bool any(const std::vector<K>& v, std::initializer_list<K> ks) {
        return std::any_of(ks.begin(), ks.end(), [&](const K& k) { return contains(v, k); });
    }
    std::vector<K> pressed_, just_pressed_, just_released_;
};

enum class ButtonState : std::uint8_t { Pressed, Released };

struct KeyboardInput {
    base::KeyId key;
    ButtonState state = ButtonState::Pressed;
    Entity window;
};
// The window lost keyboard focus: every key counts as released.
struct KeyboardFocusLost {};
struct MouseButtonInput {
    base::MouseKey button;
    ButtonState state = ButtonState::Pressed;
    Entity window;
    // When the button changed, on the window system's clock where the shell has it (the X
    // server's), else when the shell read it. A press and its release can reach the app frames
    // apart; only these times give the click's length.
    std::optional<Duration> at = std::nullopt;
};
// Raw pointer motion, in physical pixels.
struct MouseMotion {
    glm::vec2 delta{0.0f};
};
enum class MouseScrollUnit : std::uint8_t { Line, Pixel };
struct MouseWheel {
    MouseScrollUnit unit = MouseScrollUnit::Line;
    float x = 0.0f;
    float y = 0.0f;
    Entity window;
};
// Touchpad pinch: positive zooms in.
struct PinchGesture {
    float delta = 0.0f;
};

void keyboard_input_system(ResMut<ButtonInput<base::KeyId>> keys, MessageReader<KeyboardInput> input,
                           MessageReader<KeyboardFocusLost> focus_lost);
void mouse_button_input_system(ResMut<ButtonInput<base::MouseKey>> buttons,
                               MessageReader<MouseButtonInput> input);

// ButtonInput<KeyId>, ButtonInput<MouseKey> and the input messages; updated in PreUpdate.
struct InputPlugin {
    void build(App& app);
};

}  // namespace engine
