#pragma once
// Xlib's headers define KeyPress, KeyRelease, ButtonPress and ButtonRelease as macros, which hide
// the library's events of those names wherever both are seen. A file that uses both includes this
// before any X11 header and names those events through these aliases.
#ifdef KeyPress
#error "tapix/event_aliases.hpp must be included before the X11 headers"
#endif

#include "tapix/events.hpp"

namespace tapix::ev {
using KeyDown = tapix::KeyPress;
using KeyUp = tapix::KeyRelease;
using ButtonDown = tapix::ButtonPress;
using ButtonUp = tapix::ButtonRelease;
}  // namespace tapix::ev
