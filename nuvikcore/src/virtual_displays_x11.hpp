#pragma once
#include <memory>
#include <string>

#include "virtual_displays.hpp"

namespace nuvikcore {

// The RandR maker. For tests, `refused_step` names one step ("grow the screen", "record the
// screen's size", "create the mode", "give the output the mode", "switch on the output", "lay the
// monitor over the new area") whose request goes out in a form the X server refuses.
std::unique_ptr<VirtualDisplays> x11_virtual_displays(std::string refused_step);

}  // namespace nuvikcore
