#pragma once
// The immediate-mode UI (Dear ImGui) pass: its frame is open from PreUpdate to the render, so
// systems of the UiPass schedule call ImGui directly. After the pass, the UI's wish for input
// is published for the input-blocking run condition; tests without a renderer set it by hand.
#include <cstdint>

namespace engine {

struct ImGuiWantsInput {
    bool hovering_any_window = false;
    bool wants_pointer = false;   // the UI wants the mouse
    bool item_active = false;     // an item is being used (dragged, typed into)
    bool wants_keyboard = false;
    bool popup_open = false;

    bool any() const { return hovering_any_window || wants_pointer || item_active || wants_keyboard || popup_open; }
    bool operator==(const ImGuiWantsInput&) const = default;
};

}  // namespace engine
