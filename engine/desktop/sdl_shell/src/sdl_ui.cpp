#include "sdl_ui.hpp"

#include <SDL2/SDL.h>
#include <imgui_impl_sdl.h>

#include <cfloat>

namespace engine::detail {

void SdlUiPlatform::attach(UiContext ui) {
    if (!ui_) ui_ = std::move(ui);
}

void SdlUiPlatform::show_in(SDL_Window* window) {
    if (!ui_ || window == window_) return;
    ui_->make_current();
    if (window_) {
        ImGui_ImplSDL2_Shutdown();
        ui_->set_frame_feed({});
        // No display until the next window: the context's own one.
        ImGui::GetIO().DisplaySize = ImVec2(0.0f, 0.0f);
        window_ = nullptr;
    }
    if (!window || !ImGui_ImplSDL2_InitForVulkan(window)) return;
    window_ = window;
    pointer_.reset();
    // A window opened under the pointer has had no motion yet.
    if (SDL_GetMouseFocus() == window) {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        pointer_ = ImVec2(static_cast<float>(x), static_cast<float>(y));
    }
    ui_->set_frame_feed([this] { new_frame(); });
}

void SdlUiPlatform::process(const SDL_Event& e) {
    if (!window_) return;
    ui_->make_current();
    ImGui_ImplSDL2_ProcessEvent(&e);
    follow_pointer(e);
}

// While a button is held SDL keeps reporting motion outside the window (it captures the
// mouse), so a drag goes on past the edge.
void SdlUiPlatform::follow_pointer(const SDL_Event& e) {
    const Uint32 id = SDL_GetWindowID(window_);
    switch (e.type) {
        case SDL_MOUSEMOTION:
            if (e.motion.windowID == id)
                pointer_ = ImVec2(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.windowID == id) {
                pointer_ = ImVec2(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
                const std::size_t index = e.button.button == SDL_BUTTON_LEFT     ? 0
                                          : e.button.button == SDL_BUTTON_RIGHT  ? 1
                                          : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                                 : buttons_.size();
                if (index < buttons_.size()) buttons_[index] = e.type == SDL_MOUSEBUTTONDOWN;
            }
            break;
        case SDL_WINDOWEVENT:
            if (e.window.windowID != id) break;
            if (e.window.event == SDL_WINDOWEVENT_LEAVE) pointer_.reset();
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) buttons_ = {};
            break;
        default: break;
    }
}

// The frame's display, time and pointer, from the window (the context is current).
void SdlUiPlatform::new_frame() {
    ImGui_ImplSDL2_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = pointer_.value_or(ImVec2(-FLT_MAX, -FLT_MAX));
    for (std::size_t i = 0; i < buttons_.size(); ++i) io.MouseDown[i] = buttons_[i];
}

}  // namespace engine::detail
