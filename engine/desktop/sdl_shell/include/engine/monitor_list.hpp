#pragma once
// What the desktop window shell needs of the operating system's monitor list: the monitors as
// it last read them, and word when they changed. The program hands one in (its own list, whose
// ids every other part of it uses); without one the shell takes the window system's displays.
#include "engine/window.hpp"

#include <functional>
#include <vector>

namespace engine {

class MonitorList {
  public:
    virtual ~MonitorList() = default;
    // Every monitor, the primary one first; empty when the list has nothing to give (the shell
    // then uses the window system's own). Cheap: the frame thread calls it.
    virtual std::vector<Monitor> monitors() const = 0;
    // `changed` is called, from any thread, after each change of the list; an empty function
    // stops the calls. Once this returns, the function given before is no longer running.
    virtual void on_change(std::function<void()> changed) = 0;
};

}  // namespace engine
