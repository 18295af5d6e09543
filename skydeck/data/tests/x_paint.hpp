#pragma once
// Drawing on a test's X server, kept apart from code that Xlib's macros would break.
#include <string>

namespace skydeck::data::test {

// Sets the root window's background of `display` to 0xRRGGBB and clears it; false when the
// display cannot be opened.
bool paint_root(const std::string& display, unsigned long rgb);

}  // namespace skydeck::data::test
