#include "skydeck/main/startup.hpp"

namespace skydeck {

bool platform_has_dx12() { return false; }

bool platform_has_desktop_backends() { return true; }

}  // namespace skydeck
