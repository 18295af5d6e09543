#include "skydeck/main/startup.hpp"

namespace skydeck {

bool platform_has_dx12() { return false; }

}  // namespace skydeck
