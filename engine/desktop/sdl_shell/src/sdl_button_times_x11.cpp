#include "sdl_button_times.hpp"

#include <SDL2/SDL_syswm.h>

#include <algorithm>

namespace engine::detail {

bool ButtonTimes::enable() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || SDL_strcmp(driver, "x11") != 0) return false;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return true;
}

void ButtonTimes::take(const SDL_SysWMEvent& e) {
    if (e.msg == nullptr || e.msg->subsystem != SDL_SYSWM_X11) return;
    const XEvent& x = e.msg->msg.x11.event;
    if (x.type != ButtonPress && x.type != ButtonRelease) return;
    // SDL's numbering: X's 4 to 7 are the wheel, 8 and 9 the side buttons X1 and X2.
    const unsigned button = x.xbutton.button;
    if (button >= 4 && button <= 7) return;
    const auto sdl_button = static_cast<std::uint8_t>(button > 7 ? button - (8 - SDL_BUTTON_X1) : button);
    noted_.push_back({x.type == ButtonPress, sdl_button, static_cast<std::uint32_t>(x.xbutton.time)});
    // Presses SDL made nothing of (outside its windows) are not kept for long.
    while (noted_.size() > 16) noted_.pop_front();
}

std::optional<std::chrono::milliseconds> ButtonTimes::of(const SDL_MouseButtonEvent& e) {
    const bool pressed = e.type == SDL_MOUSEBUTTONDOWN;
    auto it = std::find_if(noted_.begin(), noted_.end(),
                           [&](const Noted& n) { return n.pressed == pressed && n.button == e.button; });
    if (it == noted_.end()) return std::nullopt;
    const std::chrono::milliseconds time{it->time};
    noted_.erase(noted_.begin(), it + 1);
    return time;
}

}  // namespace engine::detail
