#include "sdl_button_times.hpp"

namespace engine::detail {

// SDL's stamps are the only times here.
bool ButtonTimes::enable() {
    return false;
}

void ButtonTimes::take(const SDL_SysWMEvent&) {}

std::optional<std::chrono::milliseconds> ButtonTimes::of(const SDL_MouseButtonEvent&) {
    return std::nullopt;
}

}  // namespace engine::detail
