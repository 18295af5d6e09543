#include "skydeck/main/startup.hpp"

namespace skydeck {

// The platform's own list, read when asked: no watch tells of changes here.
DesktopMonitors desktop_monitors() {
    return unwatched_desktop_monitors();
}

}  // namespace skydeck
