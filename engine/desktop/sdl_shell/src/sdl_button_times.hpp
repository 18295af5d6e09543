#pragma once
// The window system's own time of each mouse button's press and release. SDL stamps an event
// when it reads it from the window system, so a press and a release that it reads frames apart
// seem as far apart as those frames (a quick click in slow frames reads as a long hold); the X
// server's time of each says how long the button was down.
#include <SDL2/SDL.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace engine::detail {

class ButtonTimes {
  public:
    // Asks SDL for the window system's own events (after SDL's video is up); false where the
    // window system is not X, whose times this reads.
    static bool enable();
    // Notes the time of a press or release among the window system's own events; SDL puts
    // such an event just before the button event it makes of it.
    void take(const SDL_SysWMEvent& e);
    // The window system's time of SDL's button event `e`, where one was noted.
    std::optional<std::chrono::milliseconds> of(const SDL_MouseButtonEvent& e);

  private:
    struct Noted {
        bool pressed;
        std::uint8_t button;  // as SDL numbers it
        std::uint32_t time;   // ms, the X server's clock
    };
    std::deque<Noted> noted_;
};

}  // namespace engine::detail
