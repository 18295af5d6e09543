#include "skydeck/main/startup.hpp"

namespace skydeck {

// No Direct3D 12 back end is built: the choice of it is served as Vulkan's would be, and the
// lines say so; there is no Vulkan back end on Windows either (below), so nothing is drawn.
bool platform_has_dx12() { return false; }

// Until the Windows window shell and renderer exist (desktop_win32.cpp), nothing is drawn.
bool platform_has_desktop_backends() { return false; }

}  // namespace skydeck
