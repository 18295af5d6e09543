#pragma once
// ImGui's platform side on the SDL shell: the app's UI context gets the display, time and input
// of the window it is drawn into, through ImGui's SDL2 back end.
#include "engine/ui_context.hpp"

#include <imgui.h>

#include <array>
#include <optional>

struct SDL_Window;
union SDL_Event;

namespace engine::detail {

class SdlUiPlatform {
  public:
    void attach(UiContext ui);
    // The window the UI is drawn into from now on; null: none (the context's own display then).
    void show_in(SDL_Window* window);
    SDL_Window* window() const { return window_; }
    // Every SDL event, in the order the shell takes them.
    void process(const SDL_Event& e);

  private:
    void follow_pointer(const SDL_Event& e);
    void new_frame();

    std::optional<UiContext> ui_;
    SDL_Window* window_ = nullptr;
    // The pointer in window coordinates, from the window's own events; none while it is outside.
    // The SDL back end reads SDL's global mouse state, which on X11 is a cache that pointer motion
    // need not refresh (XTest motion never does): held-button drags then stood still.
    std::optional<ImVec2> pointer_;
    // The left, right and middle buttons as the window's events left them. SDL's own state runs
    // ahead of the events a frame has taken (the shell leaves later ones for the next frame).
    std::array<bool, 3> buttons_{};
};

}  // namespace engine::detail
