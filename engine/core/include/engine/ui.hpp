#pragma once
// UI nodes and text as data, with a small flex-like layout pass (drawing is the renderer's).
// A root node fills the primary window; children are laid out along the parent's direction,
// justified and aligned; absolute nodes are placed by left/right/top/bottom.
#include "engine/app.hpp"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <functional>
#include <string>

namespace engine {

struct Val {
    enum class Kind : std::uint8_t { Auto, Px, Percent };
    Kind kind = Kind::Auto;
    float value = 0.0f;

    constexpr Val() = default;
    constexpr Val(float px) : kind(Kind::Px), value(px) {}  // NOLINT: plain numbers are pixels
    constexpr Val(int px) : kind(Kind::Px), value(static_cast<float>(px)) {}  // NOLINT
    static constexpr Val percent(float p) {
        Val v;
        v.kind = Kind::Percent;
        v.value = p;
        return v;
    }
    static constexpr Val px(float p) { return Val(p); }
    static constexpr Val auto_() { return Val(); }
    bool is_auto() const { return kind == Kind::Auto; }
    // The length against a parent length; nothing for Auto.
    std::optional<float> resolve(float parent) const {
        switch (kind) {
            case Kind::Auto: return std::nullopt;
            case Kind::Px: return value;
            case Kind::Percent: return parent * value / 100.0f;
        }
        return std::nullopt;
    }
    bool operator==(const Val&) const = default;
};

enum class PositionType : std::uint8_t { Relative, Absolute };
enum class FlexDirection : std::uint8_t { Row, Column };
enum class JustifyContent : std::uint8_t { Start, Center, End, SpaceBetween };
enum class AlignItems : std::uint8_t { Start, Center, End, Stretch };

struct Node {
    Val width{};
    Val height{};
    PositionType position_type = PositionType::Relative;
    Val left{};
    Val right{};
    Val top{};
    Val bottom{};
    FlexDirection flex_direction = FlexDirection::Row;
    JustifyContent justify_content = JustifyContent::Start;
    AlignItems align_items = AlignItems::Stretch;
};

struct Text {
    std::string text;  // UTF-8
    float font_size = 20.0f;
    glm::vec4 color{1.0f};
};

// The layout result, in logical pixels from the window's top-left corner.
struct ComputedNode {
    glm::vec2 position{0.0f};
    glm::vec2 size{0.0f};
};

// What the in-scene immediate-mode UI wanted during its last pass (UiPass). Its back end sets
// these each frame; without one (headless) they stay false unless a test sets them.
struct UiPassWants {
    bool hovering_any_window = false;
    bool wants_mouse = false;
    bool item_active = false;
    bool wants_keyboard = false;
    bool popup_open = false;
    bool any() const {
        return hovering_any_window || wants_mouse || item_active || wants_keyboard || popup_open;
    }
};

// Size of a text on screen; the default guesses from the character count.
struct TextMeasure {
    std::function<glm::vec2(const Text&)> measure;
};
glm::vec2 estimate_text_size(const Text& text);

// Lays out every Node tree into ComputedNode within a viewport of `viewport` logical pixels.
void layout_ui(World& world, glm::vec2 viewport);

// PostUpdate: layout against the primary window (1280×720 while there is none).
struct UiPlugin {
    void build(App& app);
};

}  // namespace engine
