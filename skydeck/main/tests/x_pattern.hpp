#pragma once
// Painting a test pattern on a test's X server, kept apart from code that Xlib's macros break.
#include <chrono>
#include <string>

namespace skydeck::testing {

// Sets the root window's background of `display` to four quadrants, 0xRRGGBB each: top left,
// top right, bottom left, bottom right. It stays when windows over it move. False when the
// display cannot be opened.
bool paint_root_quadrants(const std::string& display, unsigned long top_left, unsigned long top_right,
                          unsigned long bottom_left, unsigned long bottom_right);

// Sets the root window's background to `ground` with the rectangle at (`x`, `y`), `width` x
// `height`, in `colour`. False when the display cannot be opened.
bool paint_root_rectangle(const std::string& display, unsigned long ground, int x, int y, unsigned width,
                          unsigned height, unsigned long colour);

// Switches the RandR output `output` off and, `off_for` later, on again as it was: two requests of one
// client, so that other clients may read the monitors only once in between, or not at all. False
// when the output drives nothing or the server refuses.
bool switch_output_off_and_on(const std::string& display, const std::string& output,
                              std::chrono::microseconds off_for);

}  // namespace skydeck::testing
