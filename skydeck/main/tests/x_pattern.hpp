#pragma once
// Painting a test pattern on a test's X server, kept apart from code that Xlib's macros break.
#include <string>

namespace skydeck::testing {

// Sets the root window's background of `display` to four quadrants, 0xRRGGBB each: top left,
// top right, bottom left, bottom right. It stays when windows over it move. False when the
// display cannot be opened.
bool paint_root_quadrants(const std::string& display, unsigned long top_left, unsigned long top_right,
                          unsigned long bottom_left, unsigned long bottom_right);

}  // namespace skydeck::testing
