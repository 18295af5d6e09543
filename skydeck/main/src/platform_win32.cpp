#include "skydeck/main/startup.hpp"

namespace skydeck {

bool platform_has_dx12() { return true; }

// Until the Windows window shell and renderer exist (desktop_win32.cpp), nothing is drawn.
bool platform_has_desktop_backends() { return false; }

}  // namespace skydeck
